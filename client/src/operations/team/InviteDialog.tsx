import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import type { AssignableRole, InvitationRequest } from '@tarnwick/contract/team';
import { Field } from '../../core/ui/blocks';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import { inviteFormSchema, toInvitationBody, type InviteFormValues } from './teamForm';

export const TOKEN_NOTE = '48시간 유효한 일회성 토큰입니다. 승인된 보안 경로로 전달하세요.';

/**
 * The screen shows a refusal under its matrix panel, which the open dialog covers, so the form
 * repeats it under its button and keeps what was typed for a corrected second try.
 */
function InviteForm({
  roles,
  onInvite,
}: {
  roles: readonly AssignableRole[];
  onInvite: (body: InvitationRequest) => Promise<void>;
}) {
  const {
    register,
    handleSubmit,
    formState: { errors, isSubmitting },
  } = useForm<InviteFormValues>({
    resolver: zodResolver(inviteFormSchema),
    defaultValues: { email: '', role: roles[0] ?? 'EMPLOYEE' },
  });
  const [failure, setFailure] = useState('');
  const submit = handleSubmit(async (values) => {
    setFailure('');
    try {
      await onInvite(toInvitationBody(values));
    } catch (error) {
      setFailure(errorText(error));
    }
  });
  return (
    <form onSubmit={(event) => void submit(event)}>
      <Field label="회사 이메일">
        {(id) => (
          <input
            id={id}
            type="email"
            required
            autoComplete="off"
            aria-invalid={errors.email ? true : undefined}
            {...register('email')}
          />
        )}
      </Field>
      {errors.email && (
        <p className="field-error" role="alert">
          {errors.email.message}
        </p>
      )}
      <Field label="역할">
        {(id) => (
          <select id={id} {...register('role')}>
            {roles.map((role) => (
              <option key={role} value={role}>
                {role}
              </option>
            ))}
          </select>
        )}
      </Field>
      <div className="button-row dialog-actions">
        <button type="submit" className="primary" disabled={isSubmitting}>
          초대 토큰 생성
        </button>
      </div>
      {failure && <ErrorNotice error={failure} />}
    </form>
  );
}

/** Before a token exists, the form; afterwards only the token, shown this once to be copied. */
export function InviteDialog({
  open,
  onOpenChange,
  roles,
  token,
  onInvite,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  roles: readonly AssignableRole[];
  token: string;
  /** Rejects with the refusal when the server does not make the invitation. */
  onInvite: (body: InvitationRequest) => Promise<void>;
}) {
  return (
    <FormDialog
      className="team-dialog"
      open={open}
      onOpenChange={onOpenChange}
      title="팀원 초대"
      width="narrow"
    >
      {token ? (
        <div className="token-result">
          <p className="panel-note">{TOKEN_NOTE}</p>
          <code className="token-output">{token}</code>
        </div>
      ) : (
        <InviteForm roles={roles} onInvite={onInvite} />
      )}
    </FormDialog>
  );
}
