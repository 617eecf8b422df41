import { ArrowRight, LockKeyhole } from 'lucide-react';
import { useId, useRef, useState, type FormEvent } from 'react';
import type { LoginRequest } from '@tarnwick/contract/auth';
import { postJson, saveRefreshToken, sessionStore } from '../api/client';
import { BrandArt, BrandMark } from '../frame/Brand';
import { Badge, Field } from '../ui/blocks';
import { ErrorNotice, errorText } from '../ui/notices';
import { UpdatePanel } from '../update/UpdatePanel';
import { InvitationSignupDialog } from './InvitationSignupDialog';
import { MfaEnrollmentPanel } from './MfaEnrollmentPanel';
import { checkLogin, signIn, type LoginErrors } from './signIn';

/** The form's values, read by field name as they stand. */
function readLogin(form: HTMLFormElement): LoginRequest {
  const data = new FormData(form);
  const text = (name: string) => String(data.get(name) ?? '');
  return { email: text('email'), password: text('password'), otp: text('otp') };
}

function LoginIntro() {
  return (
    <section className="login-intro" aria-label="Tarnwick 업무 공간 소개">
      <p className="login-headline">
        <span>Where ideas meet</span>
        <span>the people who run them.</span>
      </p>
      <p className="login-lede">
        아이디어와 사람, 운영의 흐름을 잇습니다.
        <br />
        Tarnwick의 다음 이야기를 함께 만들어 가세요.
      </p>
      <div className="login-artwork" aria-hidden="true">
        <span className="orbit-ring" />
        <BrandArt place="signInArtwork" />
        <span className="artwork-tag tag-quenda">Quenda</span>
        <span className="artwork-tag tag-team">People &amp; ideas</span>
        <span className="artwork-tag tag-hq">One workspace.</span>
      </div>
    </section>
  );
}

export function LoginPage() {
  // One failure slot for the sign-in form and the invitation dialog; only a new sign-in clears it.
  const [failure, setFailure] = useState('');
  const [inviting, setInviting] = useState(false);
  const [joined, setJoined] = useState(false);
  const emailErrorId = useId();
  const passwordErrorId = useId();
  const form = useRef<HTMLFormElement>(null);
  const [errors, setErrors] = useState<LoginErrors>({});
  // After the first attempt the messages follow each keystroke, so a fixed field clears its line.
  const [attempted, setAttempted] = useState(false);
  const [isSubmitting, setSubmitting] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (isSubmitting) return;
    const values = readLogin(event.currentTarget);
    const found = checkLogin(values);
    setAttempted(true);
    setErrors(found);
    if (found.email || found.password) return;
    setFailure('');
    setSubmitting(true);
    try {
      await signIn(values, { postJson, saveRefreshToken, session: sessionStore });
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <main className="login-page">
      <div className="login-corner">
        <BrandMark />
      </div>
      <div className="login-layout">
        <LoginIntro />
        <div className="login-column">
          <section className="login-card" aria-labelledby="login-title">
            <div className="login-card-heading">
              <span className="login-card-name">Tarnwick HQ</span>
              <Badge>Private workspace</Badge>
            </div>
            {/* The page's one level-1 heading: the introduction beside it is left out on narrow windows. */}
            <h1 id="login-title" className="login-title">
              오늘의 Tarnwick를
              <br />
              한곳에서.
            </h1>
            <p className="login-subtitle">초대받은 회사 계정으로 로그인하세요.</p>
            <form
              ref={form}
              noValidate
              onSubmit={(event) => void submit(event)}
              onChange={(event) => {
                if (attempted) setErrors(checkLogin(readLogin(event.currentTarget)));
              }}
            >
              <Field label="회사 이메일">
                {(id) => (
                  <input
                    id={id}
                    type="email"
                    autoComplete="username"
                    aria-invalid={errors.email ? true : undefined}
                    aria-describedby={errors.email ? emailErrorId : undefined}
                    name="email"
                  />
                )}
              </Field>
              {errors.email && (
                <p id={emailErrorId} className="field-error" role="alert">
                  {errors.email}
                </p>
              )}
              <Field label="비밀번호">
                {(id) => (
                  <input
                    id={id}
                    type="password"
                    autoComplete="current-password"
                    aria-invalid={errors.password ? true : undefined}
                    aria-describedby={errors.password ? passwordErrorId : undefined}
                    name="password"
                  />
                )}
              </Field>
              {errors.password && (
                <p id={passwordErrorId} className="field-error" role="alert">
                  {errors.password}
                </p>
              )}
              <Field label="인증 앱 코드 (등록된 경우)">
                {(id) => (
                  <input id={id} inputMode="numeric" autoComplete="one-time-code" name="otp" />
                )}
              </Field>
              {failure && <ErrorNotice error={failure} />}
              <button type="submit" className="primary full login-submit" disabled={isSubmitting}>
                {isSubmitting ? (
                  '로그인 중…'
                ) : (
                  <>
                    업무 공간 열기
                    <ArrowRight size={16} aria-hidden="true" />
                  </>
                )}
              </button>
            </form>
            <p className="login-footnote">
              <LockKeyhole size={14} aria-hidden="true" />
              초대받은 직원만 접근할 수 있습니다
            </p>
            <button type="button" className="full invite-button" onClick={() => setInviting(true)}>
              초대 토큰으로 가입
            </button>
            <MfaEnrollmentPanel
              credentials={() => {
                const values = form.current ? readLogin(form.current) : null;
                return { email: values?.email ?? '', password: values?.password ?? '' };
              }}
            />
            <UpdatePanel compact />
          </section>
          <p className="login-caption">Tarnwick HQ · Private workspace</p>
        </div>
      </div>
      <InvitationSignupDialog
        open={inviting}
        onOpenChange={setInviting}
        failure={failure}
        onFailure={setFailure}
        joined={joined}
        onJoined={() => setJoined(true)}
      />
    </main>
  );
}
