import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import { ASSIGNABLE_ROLES, type AccessChange, type TeamMember } from '@tarnwick/contract/team';
import { Field } from '../../core/ui/blocks';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import { MemberLine } from './MemberLine';
import {
  accessFormDefaults,
  accessFormSchema,
  toAccessBody,
  type AccessFormValues,
} from './teamForm';

function AccessForm({
  member,
  onApply,
}: {
  member: TeamMember;
  onApply: (body: AccessChange) => Promise<void>;
}) {
  const {
    register,
    handleSubmit,
    formState: { isSubmitting },
  } = useForm<AccessFormValues>({
    resolver: zodResolver(accessFormSchema),
    defaultValues: accessFormDefaults(member),
  });
  const [failure, setFailure] = useState('');
  const submit = handleSubmit(async (values) => {
    setFailure('');
    try {
      await onApply(toAccessBody(values));
    } catch (error) {
      setFailure(errorText(error));
    }
  });
  return (
    <form onSubmit={(event) => void submit(event)}>
      <MemberLine member={member} />
      <p className="panel-note">
        변경 시 기존 세션을 회수합니다. 새 권한으로 다시 로그인해야 합니다.
      </p>
      <Field label="역할">
        {(id) => (
          <select id={id} {...register('role')}>
            {ASSIGNABLE_ROLES.map((role) => (
              <option key={role} value={role}>
                {role}
              </option>
            ))}
          </select>
        )}
      </Field>
      <label className="checkbox-label">
        <input type="checkbox" {...register('quenda')} />
        Quenda 프로젝트 접근
      </label>
      <div className="button-row dialog-actions">
        <button type="submit" className="primary" disabled={isSubmitting}>
          권한 적용 및 세션 회수
        </button>
      </div>
      {failure && <ErrorNotice error={failure} />}
    </form>
  );
}

/** Open while a member is given; the form is made afresh for each member. */
export function AccessDialog({
  member,
  onClose,
  onApply,
}: {
  member: TeamMember | null;
  onClose: () => void;
  /** Rejects with the refusal; the dialog then stays open with what was chosen. */
  onApply: (member: TeamMember, body: AccessChange) => Promise<void>;
}) {
  return (
    <FormDialog
      className="team-dialog"
      open={member !== null}
      onOpenChange={(open) => !open && onClose()}
      title="직원 접근권한 변경"
      width="narrow"
    >
      {member && (
        <AccessForm key={member.id} member={member} onApply={(body) => onApply(member, body)} />
      )}
    </FormDialog>
  );
}
