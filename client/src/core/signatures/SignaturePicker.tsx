import { Link } from 'react-router';
import { useRead } from '../api/read';
import { Field } from '../ui/blocks';
import { ErrorNotice } from '../ui/notices';
import { previewQuery, useSignatureContext, useSignatureTemplates } from './api';
import { identityLabel } from './fields';
import { pickerEntries } from './pickerEntries';
import { SignaturePreviewFrame } from './SignaturePreviewFrame';

/** The sender and signature choice of the mail compose and campaign forms. */
export function SignaturePicker({
  identityId,
  onIdentityChange,
  selection,
  onSelectionChange,
}: {
  identityId: string;
  onIdentityChange: (identityId: string) => void;
  selection: string;
  onSelectionChange: (selection: string) => void;
}) {
  const context = useSignatureContext();
  // A failed template list is not reported: the choice simply offers no templates.
  const templates = useSignatureTemplates();
  const preview = useRead(
    previewQuery({ identity_id: identityId, selection }, { enabled: identityId !== '' }),
  );
  const identities = context.data?.identities ?? [];
  const offered = pickerEntries(context.data, templates.data?.items ?? [], identityId);
  // The select shows what is sent: a stored choice the lists no longer offer is named as such
  // rather than standing behind "기본 서명".
  const listed = offered.some((entry) => entry.value === selection);
  const entries = listed
    ? offered
    : [
        {
          value: selection,
          label:
            context.data && !templates.isPending
              ? '저장된 서명 · 더 이상 제공되지 않음'
              : '서명 불러오는 중…',
        },
        ...offered,
      ];
  const failure = context.error ?? preview.error;

  return (
    <div className="signature-picker">
      <Field label="보내는 사람 (From)">
        {(id) => (
          <select
            id={id}
            value={identityId}
            onChange={(event) => {
              onIdentityChange(event.target.value);
              onSelectionChange('default');
            }}
          >
            {!identities.some((identity) => identity.id === identityId) && (
              <option value={identityId} hidden />
            )}
            {identities.map((identity) => (
              <option key={identity.id} value={identity.id}>
                {identityLabel(identity)}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label="이메일 서명">
        {(id) => (
          <select
            id={id}
            value={selection}
            onChange={(event) => onSelectionChange(event.target.value)}
          >
            {entries.map((entry) => (
              <option key={entry.value} value={entry.value}>
                {entry.label}
              </option>
            ))}
          </select>
        )}
      </Field>
      <p className="caption">
        서명은 잠긴 영역입니다. 서버가 권한과 조직 정책을 확인한 뒤 본문 아래에 한 번 적용합니다.
      </p>
      {failure && <ErrorNotice error={failure} />}
      <details>
        <summary>서명 미리보기</summary>
        {preview.isFetching && !preview.data ? (
          <p role="status">서명 불러오는 중…</p>
        ) : (
          preview.data && (
            <SignaturePreviewFrame html={preview.data.preview_html} title="작성 메일의 서명" />
          )
        )}
      </details>
      <Link to="/settings/email/signatures">서명 관리</Link>
    </div>
  );
}
