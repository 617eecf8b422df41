import { useState, type FormEvent } from 'react';
import type { MfaStartResponse } from '@tarnwick/contract/auth';
import { postJson } from '../api/client';
import { Field } from '../ui/blocks';
import { useOutcomes } from '../ui/outcomes';
import { AuthenticatorKey, OneTimeCodeInput } from './AuthenticatorKey';

export interface Credentials {
  email: string;
  password: string;
}

/** Registration of an authenticator app by a member who has a password but no app yet. */
export function MfaEnrollmentPanel({ credentials }: { credentials: () => Credentials }) {
  const [started, setStarted] = useState<MfaStartResponse | null>(null);
  const [done, setDone] = useState(false);
  // One subject: starting and finishing are steps of the same enrolment, sharing one result line.
  const enrolment = useOutcomes<'enrolment'>();
  const { pending: busy, text: failure } = enrolment.of('enrolment');
  const run = (work: () => Promise<void>) =>
    enrolment.run('enrolment', { label: '인증 앱 등록' }, work);

  // The sign-in form's values as typed: the server is the one to refuse them.
  const start = () =>
    run(async () => {
      const { email, password } = credentials();
      setStarted(await postJson<MfaStartResponse>('/auth/mfa/start', { email, password }));
    });

  const finish = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!started) return;
    const code = String(new FormData(event.currentTarget).get('code') ?? '');
    void run(async () => {
      await postJson('/auth/mfa/finish', { token: started.token, code });
      setStarted(null);
      setDone(true);
    });
  };

  return (
    <details className="mfa-panel">
      <summary>처음 가입한 직원 · 인증 앱 등록</summary>
      {done ? (
        <p role="status">등록됐습니다. 인증 앱의 다음 코드로 바뀐 뒤 로그인하세요.</p>
      ) : started ? (
        <form onSubmit={finish}>
          <p>인증 앱에서 QR을 스캔하고 현재 6자리 코드를 입력하세요.</p>
          <AuthenticatorKey uri={started.uri} secret={started.secret} size={150} />
          <Field label="등록 확인 코드">{(id) => <OneTimeCodeInput id={id} />}</Field>
          <button type="submit" className="full" disabled={busy}>
            인증 앱 등록 완료
          </button>
        </form>
      ) : (
        <div>
          <p>위에 회사 이메일과 비밀번호를 입력한 뒤 등록을 시작하세요.</p>
          <button type="button" className="full" disabled={busy} onClick={() => void start()}>
            인증 앱 등록 시작
          </button>
        </div>
      )}
      {failure && (
        <p className="error" role="alert">
          {failure}
        </p>
      )}
    </details>
  );
}
