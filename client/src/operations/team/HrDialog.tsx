import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import type { TeamMember } from '@tarnwick/contract/team';
import { Field } from '../../core/ui/blocks';
import { type Opening, useRefusal } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import { EarlierSaveNote } from '../../core/ui/EarlierSaveNote';
import { MemberLine } from './MemberLine';
import {
  HR_TEXT_LIMIT,
  hrFormDefaults,
  hrFormSchema,
  isProtected,
  type HrFormValues,
} from './teamForm';

function HrForm({
  opening,
  departing,
  saving,
  onSave,
  onDepart,
}: {
  opening: Opening<TeamMember, HrFormValues>;
  departing: boolean;
  saving: HrFormValues | undefined;
  onSave: (values: HrFormValues) => Promise<void>;
  onDepart: () => void;
}) {
  const member = opening.subject;
  const {
    register,
    handleSubmit,
    formState: { isSubmitting },
  } = useForm<HrFormValues>({
    resolver: zodResolver(hrFormSchema),
    defaultValues: opening.kept?.values ?? saving ?? hrFormDefaults(member),
  });
  // The record the member list gave predates a save still on its way: start from what it sent,
  // so that saving here does not put the older values back.
  const [startedWhileSaving] = useState(() => !opening.kept && saving !== undefined);
  const [failure, attempt] = useRefusal(opening.kept?.error ?? '');
  const ceo = isProtected(member);
  const submit = handleSubmit((values) => attempt(() => onSave(values)));
  return (
    <form onSubmit={(event) => void submit(event)}>
      <MemberLine member={member} />
      <EarlierSaveNote shown={startedWhileSaving && saving !== undefined} />
      <Field label="개인 연락처">
        {(id) => (
          <input id={id} autoComplete="off" maxLength={HR_TEXT_LIMIT} {...register('contact')} />
        )}
      </Field>
      <Field label="급여">
        {(id) => (
          <input id={id} autoComplete="off" maxLength={HR_TEXT_LIMIT} {...register('salary')} />
        )}
      </Field>
      <Field label="인사 평가">
        {(id) => <textarea id={id} rows={5} maxLength={HR_TEXT_LIMIT} {...register('review')} />}
      </Field>
      <div className="button-row dialog-actions">
        <button type="submit" className="primary" disabled={ceo || isSubmitting}>
          저장
        </button>
        {!ceo && (
          <button type="button" className="danger" disabled={departing} onClick={onDepart}>
            퇴사 처리 및 세션 회수
          </button>
        )}
      </div>
      {failure && <ErrorNotice error={failure} />}
    </form>
  );
}

/** The HR record as the member list gave it: the dialog makes no read of its own. */
export function HrDialog({
  opening,
  departing,
  saving,
  onClose,
  onSave,
  onDepart,
}: {
  opening: Opening<TeamMember, HrFormValues> | null;
  /** This member's departure is on its way: a second click would only be refused. */
  departing: boolean;
  /** What a save of this member still on its way sent, if one is. */
  saving: HrFormValues | undefined;
  onClose: () => void;
  /** Rejects with the refusal; the dialog then stays open with what was typed. */
  onSave: (values: HrFormValues) => Promise<void>;
  onDepart: () => void;
}) {
  return (
    <FormDialog
      className="team-dialog"
      open={opening !== null}
      onOpenChange={(open) => !open && onClose()}
      title="인사 정보 · 접근 기록됨"
    >
      {opening && (
        <HrForm
          key={opening.id}
          opening={opening}
          departing={departing}
          saving={saving}
          onSave={onSave}
          onDepart={onDepart}
        />
      )}
    </FormDialog>
  );
}
