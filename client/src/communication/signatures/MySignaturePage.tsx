import { useState } from 'react';
import { Link } from 'react-router';
import type {
  SignatureContext,
  SignaturePreference,
  SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { useOpenings } from '../../core/ui/openings';
import { Segmented } from '../../core/ui/Segmented';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import {
  previewQuery,
  useSignatureContext,
  useSignatureTemplates,
} from '../../core/signatures/api';
import { identityLabel } from '../../core/signatures/fields';
import { policyForIdentity } from '../../core/signatures/pickerEntries';
import { SignaturePreviewFrame } from '../../core/signatures/SignaturePreviewFrame';
import { useRawRead } from '../../core/api/read';
import { savePreference, useSignatureCache } from './api';
import { choosingCard, fieldRows, savedPreference } from './preference';
import { PreferenceFields } from './PreferenceFields';
import { SignatureAdminPanel } from './SignatureAdminPanel';
import { SignatureOutputs } from './SignatureOutputs';
import { TemplateCards } from './TemplateCards';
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
  // Each edit is a new opening, so that a save's answer knows whether the form moved on meanwhile.
  const edits = useOpenings();

  // Never retried on its own: a rejected preview waits for the next edit.
  const preview = useRawRead(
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
    edits.begin();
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
    edits.begin();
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
    edits.begin();
    setEditing(next);
    setSaved(false);
    clearTexts();
  };

  const save = () =>
    runAction(async () => {
      const startedAt = edits.current() || edits.begin();
      const stored = await savePreference(editing);
      void cache.context();
      // Edits made while the save ran stay on screen, still to be saved.
      if (!edits.isCurrent(startedAt)) return;
      setEditing(stored);
      setSaved(true);
    }, SUCCESS.save);

  const revert = () => {
    edits.begin();
    setEditing(savedPreference(context, editing.identity_id));
    setSaved(true);
    setError('');
    setResult(SUCCESS.revert);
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
          <PreferenceFields
            editing={editing}
            rows={rows}
            policy={policy}
            profile={context.profile}
            edit={edit}
          />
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
          <SignatureOutputs
            editing={editing}
            answer={answer}
            current={current}
            previewReady={previewReady}
            previewFailed={preview.isError}
            runAction={runAction}
            onCopyMade={cache.context}
          />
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
