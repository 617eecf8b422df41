import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import type { MemberUpdate, TeamMember } from '@tarnwick/contract/team';
import { Field } from '../../core/ui/blocks';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import { MemberLine } from './MemberLine';
import { hrFormDefaults, hrFormSchema, isProtected, toHrBody, type HrFormValues } from './teamForm';

function HrForm({
  member,
  departing,
  onSave,
  onDepart,
}: {
  member: TeamMember;
  departing: boolean;
  onSave: (body: MemberUpdate) => Promise<void>;
  onDepart: () => void;
}) {
  const {
    register,
    handleSubmit,
    formState: { isSubmitting },
  } = useForm<HrFormValues>({
    resolver: zodResolver(hrFormSchema),
    defaultValues: hrFormDefaults(member),
  });
  const [failure, setFailure] = useState('');
  const ceo = isProtected(member);
  const submit = handleSubmit(async (values) => {
    setFailure('');
    try {
      await onSave(toHrBody(member, values));
    } catch (error) {
      setFailure(errorText(error));
    }
  });
  return (
    <form onSubmit={(event) => void submit(event)}>
      <MemberLine member={member} />
      <Field label="개인 연락처">
        {(id) => <input id={id} autoComplete="off" {...register('contact')} />}
      </Field>
      <Field label="급여">
        {(id) => <input id={id} autoComplete="off" {...register('salary')} />}
      </Field>
      <Field label="인사 평가">
        {(id) => <textarea id={id} rows={5} {...register('review')} />}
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
  member,
  departing,
  onClose,
  onSave,
  onDepart,
}: {
  member: TeamMember | null;
  /** A departure is on its way: a second click would only be refused. */
  departing: boolean;
  onClose: () => void;
  /** Rejects with the refusal; the dialog then stays open with what was typed. */
  onSave: (member: TeamMember, body: MemberUpdate) => Promise<void>;
  onDepart: (member: TeamMember) => void;
}) {
  return (
    <FormDialog
      className="team-dialog"
      open={member !== null}
      onOpenChange={(open) => !open && onClose()}
      title="인사 정보 · 접근 기록됨"
    >
      {member && (
        <HrForm
          key={member.id}
          member={member}
          departing={departing}
          onSave={(body) => onSave(member, body)}
          onDepart={() => onDepart(member)}
        />
      )}
    </FormDialog>
  );
}
