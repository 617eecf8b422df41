import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import type { DocumentPolicy } from '@tarnwick/contract/documents';
import { Field } from '../../core/ui/blocks';
import type { Opening } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice, LoadingNotice } from '../../core/ui/notices';
import { usePolicy } from './api';
import {
  classificationChoices,
  policyFormDefaults,
  policyFormSchema,
  type PolicyFormValues,
} from './policyForm';

function PolicyForm({
  policy,
  kept,
  onSave,
}: {
  policy: DocumentPolicy;
  /** What a failed save of this document sent after its dialog had closed. */
  kept: PolicyFormValues | undefined;
  onSave: (values: PolicyFormValues) => Promise<void>;
}) {
  const defaults = kept ?? policyFormDefaults(policy);
  const {
    register,
    handleSubmit,
    formState: { isSubmitting },
  } = useForm<PolicyFormValues>({
    resolver: zodResolver(policyFormSchema),
    defaultValues: defaults,
  });
  // A refusal is shown under the screen's panels by the caller; the dialog stays open as it was.
  const submit = handleSubmit(async (values) => {
    await onSave(values).catch(() => undefined);
  });
  return (
    <form onSubmit={(event) => void submit(event)}>
      <Field label="보안 등급">
        {(id) => (
          <select id={id} {...register('classification')}>
            {classificationChoices(defaults.classification).map((grade) => (
              <option key={grade} value={grade}>
                {grade}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label="허용 역할 (쉼표 구분)">
        {(id) => <input id={id} autoComplete="off" {...register('roles')} />}
      </Field>
      <Field label="허용 직원 ID (쉼표 구분)">
        {(id) => <input id={id} autoComplete="off" {...register('users')} />}
      </Field>
      <label className="checkbox-label">
        <input type="checkbox" {...register('download')} />
        허용된 직원의 다운로드 승인
      </label>
      <p className="panel-note">
        CEO 전용 등급은 역할 목록과 관계없이 CEO만 접근합니다. 개별 문서에만 적용됩니다.
      </p>
      <div className="button-row dialog-actions">
        <button type="submit" className="primary" disabled={isSubmitting}>
          정책 저장
        </button>
      </div>
    </form>
  );
}

/**
 * Mounted at each opening, so the policy it shows is read for this opening. The form is built from
 * this opening's first good answer and kept after that: a later re-read that fails shows its error
 * beside the form, and one that succeeds ("다시 시도") does not replace what is typed.
 */
function PolicyContent({
  opening,
  onSave,
}: {
  opening: Opening<string, PolicyFormValues>;
  onSave: (values: PolicyFormValues) => Promise<void>;
}) {
  const policy = usePolicy(opening.subject, true);
  const [first, setFirst] = useState<DocumentPolicy>();
  // A policy cached from an earlier opening is no starting point for the form: wait for this read.
  const answered = policy.isFetchedAfterMount && policy.isSuccess;
  if (first === undefined && answered) setFirst(policy.data);
  const failure = policy.isFetchedAfterMount && policy.isError && (
    <ErrorNotice error={policy.error} retry={() => void policy.refetch()} />
  );
  if (first === undefined) return failure || <LoadingNotice />;
  return (
    <>
      {failure}
      <PolicyForm policy={first} kept={opening.kept?.values} onSave={onSave} />
    </>
  );
}

/** Open while an opening is given; the form is made afresh for each opening. */
export function PolicyDialog({
  opening,
  onClose,
  onSave,
}: {
  opening: Opening<string, PolicyFormValues> | null;
  onClose: () => void;
  /** Rejects when the server refuses; the dialog then stays open. */
  onSave: (values: PolicyFormValues) => Promise<void>;
}) {
  return (
    <FormDialog
      className="documents-dialog"
      open={opening !== null}
      onOpenChange={(next) => !next && onClose()}
      title="문서 접근권한 · 단건 변경"
      width="narrow"
    >
      {opening && <PolicyContent key={opening.id} opening={opening} onSave={onSave} />}
    </FormDialog>
  );
}
