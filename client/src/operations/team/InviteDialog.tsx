import { zodResolver } from '@hookform/resolvers/zod';
import { useForm } from 'react-hook-form';
import type { AssignableRole } from '@tarnwick/contract/team';
import { Field } from '../../core/ui/blocks';
import { type Opening, useRefusal } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import { inviteFormSchema, type InviteFormValues } from './teamForm';

export const TOKEN_NOTE = '48시간 유효한 일회성 토큰입니다. 승인된 보안 경로로 전달하세요.';

/**
 * The screen shows a refusal under its matrix panel, which the open dialog covers, so the form
 * repeats it under its button and keeps what was typed for a corrected second try.
 */
function InviteForm({
  opening,
  roles,
  onInvite,
}: {
  opening: Opening<'invite', InviteFormValues>;
  roles: readonly AssignableRole[];
  onInvite: (values: InviteFormValues) => Promise<void>;
}) {
  const {
    register,
    handleSubmit,
    formState: { errors, isSubmitting },
  } = useForm<InviteFormValues>({
    resolver: zodResolver(inviteFormSchema),
    defaultValues: opening.kept?.values ?? { email: '', role: roles[0] ?? 'EMPLOYEE' },
  });
  const [failure, attempt] = useRefusal(opening.kept?.error ?? '');
  const submit = handleSubmit((values) => attempt(() => onInvite(values)));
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

export function InvitationToken({ token }: { token: string }) {
  return (
    <div className="token-result">
      <p className="panel-note">{TOKEN_NOTE}</p>
      <code className="token-output">{token}</code>
    </div>
  );
}

/** Before this opening's token exists, the form; afterwards only the token, to be copied. */
export function InviteDialog({
  opening,
  onClose,
  roles,
  token,
  onInvite,
}: {
  opening: Opening<'invite', InviteFormValues> | null;
  onClose: () => void;
  roles: readonly AssignableRole[];
  /** The token this opening's invitation answered, or empty. */
  token: string;
  /** Rejects with the refusal when the server does not make the invitation. */
  onInvite: (values: InviteFormValues) => Promise<void>;
}) {
  return (
    <FormDialog
      className="team-dialog"
      open={opening !== null}
      onOpenChange={(open) => !open && onClose()}
      title="팀원 초대"
      width="narrow"
    >
      {token ? (
        <InvitationToken token={token} />
      ) : (
        opening && (
          <InviteForm key={opening.id} opening={opening} roles={roles} onInvite={onInvite} />
        )
      )}
    </FormDialog>
  );
}
