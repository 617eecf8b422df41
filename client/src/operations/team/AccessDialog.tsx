import { zodResolver } from '@hookform/resolvers/zod';
import { useForm } from 'react-hook-form';
import { ASSIGNABLE_ROLES, type TeamMember } from '@tarnwick/contract/team';
import { Field } from '../../core/ui/blocks';
import { type Opening, useRefusal } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import { MemberLine } from './MemberLine';
import {
  accessFormDefaults,
  accessFormSchema,
  otherProjects,
  type AccessFormValues,
} from './teamForm';

function AccessForm({
  opening,
  onApply,
}: {
  opening: Opening<TeamMember, AccessFormValues>;
  onApply: (values: AccessFormValues) => Promise<void>;
}) {
  const member = opening.subject;
  const {
    register,
    handleSubmit,
    formState: { isSubmitting },
  } = useForm<AccessFormValues>({
    resolver: zodResolver(accessFormSchema),
    defaultValues: opening.kept?.values ?? accessFormDefaults(member),
  });
  const [failure, attempt] = useRefusal(opening.kept?.error ?? '');
  const kept = otherProjects(member);
  const submit = handleSubmit((values) => attempt(() => onApply(values)));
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
      {kept.length > 0 && <p className="panel-note">{`유지되는 프로젝트: ${kept.join(', ')}`}</p>}
      <div className="button-row dialog-actions">
        <button type="submit" className="primary" disabled={isSubmitting}>
          권한 적용 및 세션 회수
        </button>
      </div>
      {failure && <ErrorNotice error={failure} />}
    </form>
  );
}

/** Open while an opening is given; the form is made afresh for each opening. */
export function AccessDialog({
  opening,
  onClose,
  onApply,
}: {
  opening: Opening<TeamMember, AccessFormValues> | null;
  onClose: () => void;
  /** Rejects with the refusal; the dialog then stays open with what was chosen. */
  onApply: (values: AccessFormValues) => Promise<void>;
}) {
  return (
    <FormDialog
      className="team-dialog"
      open={opening !== null}
      onOpenChange={(open) => !open && onClose()}
      title="직원 접근권한 변경"
      width="narrow"
    >
      {opening && <AccessForm key={opening.id} opening={opening} onApply={onApply} />}
    </FormDialog>
  );
}
