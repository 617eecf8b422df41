import { useQuery } from '@tanstack/react-query';
import { useRef, useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import { fieldMaxLength } from '@tarnwick/contract/signatures';
import type {
  SignatureContext,
  SignaturePreference,
  SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { Segmented } from '../../core/ui/Segmented';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import {
  previewQuery,
  useSignatureContext,
  useSignatureTemplates,
} from '../../core/signatures/api';
import { copySignature, saveSignatureHtml } from '../../core/signatures/copySignature';
import { fieldLabel, identityLabel } from '../../core/signatures/fields';
import { policyForIdentity } from '../../core/signatures/pickerEntries';
import { SignaturePreviewFrame } from '../../core/signatures/SignaturePreviewFrame';
import { savePreference, send, TEST_SEND_PATH, useSignatureCache, VARIANTS_PATH } from './api';
import { choosingCard, fieldRows, movedUp, overrideValue, savedPreference } from './preference';
import { SignatureAdminPanel } from './SignatureAdminPanel';
import { TemplateCards } from './TemplateCards';
import { TestSendForm } from './TestSendForm';
import './signatures.css';

type BrandFilter = 'all' | 'tarnwick' | 'quenda';

const BRAND_FILTERS = [
  { value: 'all', label: '모두' },
  { value: 'tarnwick', label: 'Tarnwick' },
  { value: 'quenda', label: 'Quenda' },
] as const;

const NO_IDENTITIES = '권한 있는 발신 계정이 없습니다. 관리자에게 메일함 멤버십을 요청하세요.';

const SUCCESS = {
  save: '서버에 기본 서명을 저장했습니다.',
  variant: '개인 서명을 복제했습니다. 메일 작성의 서명 목록에서 선택할 수 있습니다.',
  richCopy: '서식과 텍스트를 복사했습니다. 붙여넣는 메일 앱에 따라 로고가 생략될 수 있습니다.',
  sourceCopy: 'HTML 소스를 복사했습니다. CID 로고는 첨부 파일이 있는 MIME에서 표시됩니다.',
  testSend:
    '테스트 큐에 등록했습니다. 작업자가 처리하면 샌드박스 보낸 편지함에서 확인할 수 있습니다.',
  revert: '저장된 설정을 불러왔습니다.',
};

export function MySignaturePage() {
  const context = useSignatureContext();
  const templates = useSignatureTemplates();
  let body;
  if (context.data && templates.data) {
    body = <SignatureEditor context={context.data} templates={templates.data.items} />;
  } else if (context.error || templates.error) {
    body = <ErrorNotice error={context.error ?? templates.error} />;
  } else {
    body = (
      <p className="empty" role="status">
        서명 불러오는 중…
      </p>
    );
  }
  return (
    <div className="signature-page">
      <div className="page-heading">
        <div>
          <p className="eyebrow">SETTINGS / EMAIL</p>
          <h1>이메일 서명</h1>
          <p>업무 프로필에 맞는 서명을 고르고, 발신 계정마다 기본값을 설정합니다.</p>
        </div>
        <Link to="/settings" className="back-link">
          설정으로
        </Link>
      </div>
      {body}
    </div>
  );
}

function SignatureEditor({
  context,
  templates,
}: {
  context: SignatureContext;
  templates: SignatureTemplate[];
}) {
  const cache = useSignatureCache();
  const firstIdentity = context.identities[0];
  const [editing, setEditing] = useState<SignaturePreference>(() =>
    firstIdentity
      ? savedPreference(context, firstIdentity.id)
      : { identity_id: '', selection: 'default' },
  );
  // Identities can arrive with a later read of the context (a membership granted meanwhile).
  if (editing.identity_id === '' && firstIdentity)
    setEditing(savedPreference(context, firstIdentity.id));
  const [brandFilter, setBrandFilter] = useState<BrandFilter>('all');
  const [dark, setDark] = useState(false);
  const [mobile, setMobile] = useState(false);
  const [blocked, setBlocked] = useState(false);
  const [saved, setSaved] = useState(true);
  const [result, setResult] = useState('');
  const [error, setError] = useState('');
  const [testOpen, setTestOpen] = useState(false);
  const [copyName, setCopyName] = useState('나의 서명');
  const [sourceShown, setSourceShown] = useState(false);
  // Counts the edits, so that a save's answer knows whether the form moved on meanwhile.
  const edits = useRef(0);

  // Never retried on its own: a rejected preview waits for the next edit.
  const preview = useQuery(
    previewQuery(editing, { enabled: editing.identity_id !== '', retry: false, keepShown: true }),
  );
  const answer = preview.error ? undefined : preview.data;
  // While the next preference's preview loads, the last one stays in sight; copying and saving act
  // only on the rendering of the preference as it is now.
  const current = preview.isPlaceholderData ? undefined : answer;
  const reading = preview.isFetching;
  const previewReady = answer !== undefined && !reading;
  const policy = policyForIdentity(context, editing.identity_id);

  const clearTexts = () => {
    setResult('');
    setError('');
  };

  const edit = (change: Partial<SignaturePreference>) => {
    edits.current += 1;
    setEditing((shown) => ({ ...shown, ...change }));
    setSaved(false);
    clearTexts();
  };

  /** The result text stays when an action starts, so a failure can stand below an earlier success. */
  const runAction = async (action: () => unknown, success: string | null) => {
    setError('');
    try {
      await action();
      if (success !== null) setResult(success);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const chooseIdentity = (identityId: string) => {
    edits.current += 1;
    setEditing(savedPreference(context, identityId));
    setSaved(true);
    clearTexts();
  };

  const chooseCard = (template: SignatureTemplate) => {
    const next = choosingCard(context, editing, template);
    if ('error' in next) {
      setError(next.error);
      return;
    }
    edits.current += 1;
    setEditing(next);
    setSaved(false);
    clearTexts();
  };

  const save = () =>
    runAction(async () => {
      const startedAt = edits.current;
      const stored = await savePreference(editing);
      void cache.context();
      // Edits made while the save ran stay on screen, still to be saved.
      if (edits.current !== startedAt) return;
      setEditing(stored);
      setSaved(true);
    }, SUCCESS.save);

  const revert = () => {
    edits.current += 1;
    setEditing(savedPreference(context, editing.identity_id));
    setSaved(true);
    setError('');
    setResult(SUCCESS.revert);
  };

  const makeCopy = () =>
    runAction(async () => {
      await send('POST', VARIANTS_PATH, { ...editing, name: copyName });
      void cache.context();
    }, SUCCESS.variant);

  const testSend = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = new FormData(event.currentTarget);
    void runAction(async () => {
      await send('POST', TEST_SEND_PATH, {
        ...editing,
        recipient: String(form.get('recipient') ?? ''),
        confirmed: form.get('confirmed') !== null,
      });
      setTestOpen(false);
    }, SUCCESS.testSend);
  };

  const cards = templates.filter(
    (template) =>
      (brandFilter === 'all' || template.brand_id === brandFilter) &&
      template.published &&
      !template.retired,
  );
  const rows = fieldRows(editing, policy);

  return (
    <>
      <p className="signature-notice">
        SANDBOX · 외부 실발송 비활성 ·{' '}
        {context.capture_enabled
          ? '로컬 Mailpit 캡처 연결'
          : '테스트 발송은 HQ 샌드박스 보낸 편지함에 저장'}
      </p>
      <div className="signature-toolbar">
        <Segmented
          label="템플릿 브랜드"
          options={BRAND_FILTERS}
          value={brandFilter}
          onChange={setBrandFilter}
        />
        <label className="field inline-field">
          <span>발신 계정</span>
          <select
            aria-label="서명 발신 계정"
            value={editing.identity_id}
            onChange={(event) => chooseIdentity(event.target.value)}
          >
            {context.identities.map((identity) => (
              <option key={identity.id} value={identity.id}>
                {identityLabel(identity)}
              </option>
            ))}
          </select>
        </label>
      </div>
      {context.identities.length === 0 && <ErrorNotice error={NO_IDENTITIES} />}
      <div className="signature-layout">
        <TemplateCards
          cards={cards}
          chosenId={answer?.template?.id ?? null}
          onChoose={chooseCard}
        />
        <section aria-label="개인 서명 설정" className="panel signature-detail">
          <div className="panel-heading">
            <h2>{answer?.template?.name ?? '서명 설정'}</h2>
            <span className={saved ? 'badge green' : 'badge amber'}>
              {saved ? '서버 저장됨' : '저장하지 않은 변경'}
            </span>
          </div>
          <div className="signature-options">
            <label>
              <input type="checkbox" checked={dark} onChange={(e) => setDark(e.target.checked)} />
              어두운 메일 배경
            </label>
            <label>
              <input
                type="checkbox"
                checked={mobile}
                onChange={(e) => setMobile(e.target.checked)}
              />
              모바일 320px
            </label>
            <label>
              <input
                type="checkbox"
                checked={blocked}
                onChange={(e) => setBlocked(e.target.checked)}
              />
              이미지 차단
            </label>
          </div>
          {reading && <p role="status">미리보기 갱신 중…</p>}
          {preview.error && <ErrorNotice error={preview.error} />}
          <SignaturePreviewFrame
            html={answer?.preview_html ?? ''}
            dark={dark}
            mobile={mobile}
            blocked={blocked}
            title="내 서명 상세 미리보기"
          />
          <p className="caption">
            업무용 프로필만 사용합니다. 로고는 메일 안에 CID로 포함됩니다. 필수 필드는 조직 정책을
            따릅니다.
          </p>
          <div className="signature-choices">
            <label className="field">
              <span>표시 언어</span>
              <select
                value={editing.locale ?? 'ko'}
                onChange={(event) => edit({ locale: event.target.value === 'en' ? 'en' : 'ko' })}
              >
                <option value="ko">한국어</option>
                <option value="en">English</option>
              </select>
            </label>
            <label className="field">
              <span>링크 표시</span>
              <select
                value={editing.link_style ?? 'url'}
                onChange={(event) =>
                  edit({ link_style: event.target.value === 'label' ? 'label' : 'url' })
                }
              >
                <option value="url">주소</option>
                <option value="label">라벨</option>
              </select>
            </label>
          </div>
          <fieldset className="signature-fields">
            <legend>노출 필드와 순서</legend>
            <ol>
              {rows.map((row, index) => (
                <li key={row.key}>
                  <label>
                    <input
                      type="checkbox"
                      checked={row.checked}
                      disabled={row.required}
                      onChange={(event) =>
                        edit({
                          field_visibility: {
                            ...editing.field_visibility,
                            [row.key]: event.target.checked,
                          },
                        })
                      }
                    />
                    {row.label}
                  </label>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={`${fieldLabel(row.key)} 위로`}
                    disabled={index === 0}
                    onClick={() => edit({ field_order: movedUp(editing, index) })}
                  >
                    ↑
                  </button>
                </li>
              ))}
            </ol>
          </fieldset>
          <h3>개인 수정 허용 항목</h3>
          <div className="signature-overrides">
            {(policy?.editable_fields ?? []).map((key) => (
              <label className="field" key={key}>
                <span>{fieldLabel(key)}</span>
                <input
                  value={overrideValue(editing, context.profile, key)}
                  maxLength={fieldMaxLength(key)}
                  onChange={(event) =>
                    edit({ overrides: { ...editing.overrides, [key]: event.target.value } })
                  }
                />
              </label>
            ))}
          </div>
          <p className="caption">
            이름: {context.display_name} · 회사: {policy?.company_name ?? ''} · 직책·부서는 인사
            관리자가 등록합니다.
          </p>
          <div className="button-row">
            <button
              type="button"
              className="primary"
              disabled={!previewReady || preview.isError}
              onClick={() => void save()}
            >
              기본 서명으로 설정
            </button>
            <button type="button" onClick={revert}>
              선택 취소
            </button>
            {policy?.required === false && (
              <button type="button" onClick={() => edit({ selection: 'none' })}>
                서명 없음
              </button>
            )}
          </div>
          <div className="button-row signature-copy-name">
            <label className="field">
              <span>복제 이름</span>
              <input
                value={copyName}
                maxLength={100}
                onChange={(event) => setCopyName(event.target.value)}
              />
            </label>
            <button
              type="button"
              disabled={answer === undefined || copyName === ''}
              onClick={() => void makeCopy()}
            >
              서명 복제
            </button>
          </div>
          <div className="button-row">
            <button
              type="button"
              disabled={!previewReady}
              onClick={() =>
                current && void runAction(() => copySignature(current, false), SUCCESS.richCopy)
              }
            >
              서식 있는 서명 복사
            </button>
            <button
              type="button"
              disabled={current === undefined}
              onClick={() =>
                current && void runAction(() => copySignature(current, true), SUCCESS.sourceCopy)
              }
            >
              HTML 소스 복사
            </button>
            <button
              type="button"
              disabled={current === undefined}
              onClick={() => current && void runAction(() => saveSignatureHtml(current), null)}
            >
              HTML 파일 저장
            </button>
            <button
              type="button"
              aria-expanded={sourceShown}
              onClick={() => setSourceShown((shown) => !shown)}
            >
              HTML 소스 보기
            </button>
          </div>
          {sourceShown && (
            <textarea
              readOnly
              rows={6}
              aria-label="서명 HTML 소스"
              className="signature-source"
              value={answer?.html ?? ''}
            />
          )}
          <div className="button-row">
            <button
              type="button"
              disabled={!previewReady || preview.isError}
              onClick={() => setTestOpen(true)}
            >
              미리보기 메일 보내기
            </button>
          </div>
          {testOpen && <TestSendForm onSubmit={testSend} onClose={() => setTestOpen(false)} />}
          {result && (
            <p role="status" className="signature-result">
              {result}
            </p>
          )}
          {error && <ErrorNotice error={error} />}
        </section>
      </div>
      {context.can_admin && (
        <SignatureAdminPanel
          context={context}
          templates={templates}
          selectedTemplateId={answer?.template?.id ?? ''}
          onComplete={cache.everything}
        />
      )}
    </>
  );
}
