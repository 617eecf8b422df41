import { useState, type FormEvent } from 'react';
import type { SetupFinishResponse, SetupStartResponse } from '@tarnwick/contract/auth';
import { postJson } from '../api/client';
import { BrandMark } from '../frame/Brand';
import { Field, Panel } from '../ui/blocks';
import { useOutcomes } from '../ui/outcomes';
import { AuthenticatorKey, OneTimeCodeInput } from './AuthenticatorKey';

export const PASSWORD_MISMATCH = '비밀번호가 일치하지 않습니다.';

/** Activates the first administrator from the one-time link; stands in for the whole application. */
export function OwnerSetupPage({ token }: { token: string }) {
  const [started, setStarted] = useState<SetupStartResponse | null>(null);
  const [finishedEmail, setFinishedEmail] = useState('');
  const setup = useOutcomes<'setup'>();
  const { pending: busy, text: failure } = setup.of('setup');

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = new FormData(event.currentTarget);
    const field = (name: string) => String(form.get(name) ?? '');
    void setup.run('setup', { label: '첫 관리자 설정' }, async () => {
      if (!started) {
        // Checked here so that a typing mistake never reaches the server.
        if (field('password') !== field('confirm')) throw new Error(PASSWORD_MISMATCH);
        setStarted(
          await postJson<SetupStartResponse>('/auth/setup/start', {
            token,
            password: field('password'),
          }),
        );
        return;
      }
      const answer = await postJson<SetupFinishResponse>('/auth/setup/finish', {
        token,
        code: field('code'),
      });
      setFinishedEmail(answer.email);
      setStarted(null);
      // The spent token leaves the address bar and the history entry, without a reload.
      window.history.replaceState(window.history.state, '', `${window.location.pathname}#/setup`);
    });
  };

  const finished = finishedEmail !== '';

  return (
    <main className="setup-page">
      <BrandMark />
      <Panel
        title={finished ? '관리자 설정 완료' : '첫 관리자 설정'}
        className="setup-panel"
        headingLevel={1}
      >
        {finished ? (
          <div className="setup-done">
            <p>
              <strong>{finishedEmail}</strong> 계정이 준비됐습니다. 앱에서 지정한 비밀번호와 인증
              앱의 새로운 코드를 입력해 로그인하세요.
            </p>
            <p>현재 코드는 초기 등록에 사용했으므로 다음 코드로 바뀐 뒤 로그인하세요.</p>
          </div>
        ) : (
          <form className="setup-form" onSubmit={submit}>
            <p className="panel-note">
              이 링크는 한 번만 사용할 수 있습니다. 비밀번호와 인증 앱을 등록하면 최고관리자 계정이
              활성화됩니다.
            </p>
            {started ? (
              <>
                <p>
                  <strong>{started.email}</strong>
                </p>
                <p>인증 앱에서 QR 코드를 스캔하세요. 스캔이 어려우면 아래 키를 직접 등록하세요.</p>
                <AuthenticatorKey uri={started.uri} secret={started.secret} size={196} />
                <Field label="인증 앱의 6자리 코드">
                  {(id) => <OneTimeCodeInput key="code" id={id} />}
                </Field>
              </>
            ) : (
              <>
                <Field label="새 비밀번호">
                  {(id) => (
                    <input
                      id={id}
                      name="password"
                      type="password"
                      minLength={12}
                      maxLength={200}
                      required
                      autoComplete="new-password"
                    />
                  )}
                </Field>
                <Field label="비밀번호 확인">
                  {(id) => (
                    <input
                      id={id}
                      name="confirm"
                      type="password"
                      minLength={12}
                      required
                      autoComplete="new-password"
                    />
                  )}
                </Field>
                <p className="field-hint">12자 이상으로 설정하세요. 다른 사람과 공유하지 마세요.</p>
              </>
            )}
            {failure && (
              <p className="error" role="alert">
                {failure}
              </p>
            )}
            <button type="submit" className="primary full" disabled={busy || token === ''}>
              {busy ? '처리 중…' : started ? '인증하고 관리자 계정 만들기' : '다음 · 인증 앱 등록'}
            </button>
          </form>
        )}
      </Panel>
    </main>
  );
}
