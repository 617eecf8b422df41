import { useState, type FormEvent } from 'react';
import type { InvitationAcceptRequest } from '@tarnwick/contract/auth';
import { postJson } from '../api/client';
import { Field } from '../ui/blocks';
import { FormDialog } from '../ui/FormDialog';
import { ErrorNotice, errorText } from '../ui/notices';

export const JOINED_TEXT =
  '가입되었습니다. 로그인 화면에서 회사 이메일·비밀번호를 입력하고 ‘인증 앱 등록’을 완료하세요.';

/**
 * Turns a one-time invitation token into an account. The failure slot and the joined flag belong
 * to the sign-in screen, so both outlive the dialog being closed and opened again.
 */
export function InvitationSignupDialog({
  open,
  onOpenChange,
  failure,
  onFailure,
  joined,
  onJoined,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  failure: string;
  onFailure: (text: string) => void;
  joined: boolean;
  onJoined: () => void;
}) {
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = new FormData(event.currentTarget);
    const body: InvitationAcceptRequest = {
      token: String(form.get('token') ?? ''),
      name: String(form.get('name') ?? ''),
      password: String(form.get('password') ?? ''),
    };
    setBusy(true);
    try {
      await postJson('/invitations/accept', body);
      onJoined();
    } catch (error) {
      onFailure(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <FormDialog open={open} onOpenChange={onOpenChange} title="초대받은 직원 가입">
      {joined ? (
        <p className="panel-note" role="status">
          {JOINED_TEXT}
        </p>
      ) : (
        <form onSubmit={(event) => void submit(event)}>
          <Field label="일회성 초대 토큰">
            {(id) => <input id={id} name="token" required autoComplete="off" />}
          </Field>
          <Field label="표시 이름">
            {(id) => <input id={id} name="name" required maxLength={100} />}
          </Field>
          <Field label="새 비밀번호 (12자 이상)">
            {(id) => (
              <input
                id={id}
                name="password"
                type="password"
                minLength={12}
                required
                autoComplete="new-password"
              />
            )}
          </Field>
          <div className="button-row dialog-actions">
            <button type="submit" className="primary" disabled={busy}>
              계정 만들기
            </button>
          </div>
          {failure && <ErrorNotice error={failure} />}
        </form>
      )}
    </FormDialog>
  );
}
