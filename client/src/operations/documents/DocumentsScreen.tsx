import { Download, FileText, KeyRound, Search, ShieldCheck } from 'lucide-react';
import { memo, useEffect, useRef, useState, type SyntheticEvent } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import type {
  DocumentEntry,
  DocumentList as DocumentListAnswer,
} from '@tarnwick/contract/documents';
import { downloadFile, hasPermission, useSession } from '../../core/api/client';
import type { Read } from '../../core/api/read';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { useDialogWrites } from '../../core/ui/dialogWrites';
import { DoneNotice, EmptyState, ErrorNotice, errorText } from '../../core/ui/notices';
import { documentPath, useDocuments, usePreview, useSavePolicy } from './api';
import { PolicyDialog } from './PolicyDialog';
import { toPolicyBody, type PolicyFormValues } from './policyForm';
import './documents.css';

const NO_DOCUMENTS = '조회 가능한 문서 없음 · 연동과 ACL을 확인하세요.';
const PICK_A_DOCUMENT = '왼쪽에서 문서를 선택하세요. 본문은 디스크에 저장하지 않습니다.';

const cancel = (event: SyntheticEvent) => event.preventDefault();

function DocumentRow({
  entry,
  selected,
  onSelect,
}: {
  entry: DocumentEntry;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      className={selected ? 'document-row selected' : 'document-row'}
      aria-pressed={selected}
      onClick={onSelect}
    >
      <FileText size={18} aria-hidden="true" />
      <span className="document-row-text">
        <strong>{entry.name}</strong>
        <small title={entry.path}>{entry.path}</small>
      </span>
      <Badge>{entry.classification}</Badge>
    </button>
  );
}

/**
 * The read-only body. Copying, cutting, dragging and the context menu are cancelled and the text
 * cannot be selected; a copy begun outside the area whose selection reaches into it is cancelled
 * too. Printing hides the area (the shared style sheet).
 */
function DocumentPreviewArea({
  watermark,
  name,
  text,
}: {
  watermark: string;
  name: string;
  text: string;
}) {
  const area = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const guard = (event: ClipboardEvent) => {
      const selection = document.getSelection();
      const node = area.current;
      if (!node || !selection) return;
      for (let index = 0; index < selection.rangeCount; index += 1)
        if (selection.getRangeAt(index).intersectsNode(node)) event.preventDefault();
    };
    document.addEventListener('copy', guard, true);
    document.addEventListener('cut', guard, true);
    return () => {
      document.removeEventListener('copy', guard, true);
      document.removeEventListener('cut', guard, true);
    };
  }, []);
  return (
    <div
      ref={area}
      className="document-preview"
      onCopy={cancel}
      onCut={cancel}
      onContextMenu={cancel}
      onDragStart={cancel}
    >
      <p className="watermark">{watermark}</p>
      <h3>{name}</h3>
      <pre>{text}</pre>
      <p className="panel-note">열람 이력이 기록됩니다. 화면 캡처를 완전히 차단하지는 않습니다.</p>
    </div>
  );
}

/**
 * The search field keeps its own text, so a keystroke redraws the field alone: the list's loading
 * and answered states redraw the list, never the field (rewriting a field's attributes undoes its
 * containment and lays out the page again).
 */
const DocumentSearch = memo(function DocumentSearch({
  onSearch,
}: {
  onSearch: (text: string) => void;
}) {
  const [text, setText] = useState('');
  return (
    <label className="local-search">
      <Search size={16} aria-hidden="true" />
      <input
        type="search"
        aria-label="문서 검색"
        placeholder="문서 이름 검색"
        autoComplete="off"
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          onSearch(event.target.value);
        }}
      />
    </label>
  );
});

/**
 * The list panel's body. It shows the last settled read while the next letter's is under way (see
 * `useDocuments`) and says so to assistive technology.
 */
function DocumentList({
  list,
  reading,
  selectedId,
  onSelect,
}: {
  list: Read<DocumentListAnswer>;
  reading: boolean;
  selectedId: string | null;
  onSelect: (id: string) => void;
}) {
  const entries = Array.isArray(list.data?.items) ? list.data.items : [];
  return (
    <div className="document-list-body" aria-busy={reading || undefined}>
      {list.isError ? (
        <ErrorNotice error={list.error} retry={() => void list.refetch()} />
      ) : entries.length > 0 ? (
        <div className="document-rows">
          {entries.map((entry) => (
            <DocumentRow
              key={entry.id}
              entry={entry}
              selected={entry.id === selectedId}
              onSelect={() => onSelect(entry.id)}
            />
          ))}
        </div>
      ) : (
        <EmptyState text={list.data?.reason || NO_DOCUMENTS} />
      )}
    </div>
  );
}

export function DocumentsScreen() {
  // The frame mounts screens only while someone is signed in.
  const { user } = useSession();
  return user && <Documents user={user} />;
}

function Documents({ user }: { user: CurrentUser }) {
  const [search, setSearch] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  // Once set, it stays until the screen is left.
  const [message, setMessage] = useState('');
  const policy = useDialogWrites<string, PolicyFormValues>({
    label: '문서 정책 저장',
    keyOf: (id) => id,
    reportFailure: setMessage,
    doneText: '문서 정책을 저장했습니다.',
  });
  const { list, reading } = useDocuments(search);
  const preview = usePreview(selectedId);
  const savePolicy = useSavePolicy();
  const admin = hasPermission(user, 'docs:admin');

  const entries = Array.isArray(list.data?.items) ? list.data.items : [];
  // The download right comes from the current list: a search that drops the document hides it.
  const selectedEntry = entries.find((entry) => entry.id === selectedId);

  const download = (entry: DocumentEntry) => {
    downloadFile(documentPath(entry.id, 'download'), entry.name).catch((error: unknown) =>
      setMessage(errorText(error)),
    );
  };

  const save = (values: PolicyFormValues) => {
    const opening = policy.shown;
    if (!opening) return Promise.resolve();
    return policy.run(opening, values, () =>
      savePolicy.mutateAsync({ id: opening.subject, body: toPolicyBody(values) }),
    );
  };

  return (
    <div className="documents">
      <PageHeading
        title="팀의 지식, 안전한 공간"
        description="Quenda 내부 문서를 부여된 권한 안에서 읽기 전용으로 열람합니다."
        action={
          <Badge>
            <ShieldCheck size={14} aria-hidden="true" />
            권한 기반 열람
          </Badge>
        }
      />
      <div className="documents-layout">
        <Panel title="Quenda / docs" className="documents-list">
          <DocumentSearch onSearch={setSearch} />
          <DocumentList
            list={list}
            reading={reading}
            selectedId={selectedId}
            onSelect={setSelectedId}
          />
        </Panel>
        <Panel
          title="읽기 전용 미리보기"
          className="documents-preview"
          action={
            <div className="button-row">
              {selectedEntry?.download === true && (
                <button type="button" onClick={() => download(selectedEntry)}>
                  <Download size={15} aria-hidden="true" />
                  다운로드
                </button>
              )}
              {selectedId !== null && admin && (
                <button
                  type="button"
                  onClick={() => selectedId !== null && policy.open(selectedId)}
                >
                  <KeyRound size={15} aria-hidden="true" />
                  문서 접근권한
                </button>
              )}
              <Badge tone="purple">PRIVATE</Badge>
            </div>
          }
        >
          {preview.isError ? (
            <ErrorNotice error={preview.error} />
          ) : preview.data ? (
            <DocumentPreviewArea
              watermark={preview.data.watermark}
              name={preview.data.document?.name ?? ''}
              text={preview.data.text}
            />
          ) : (
            <EmptyState text={PICK_A_DOCUMENT} />
          )}
        </Panel>
      </div>
      {message && <ErrorNotice error={message} />}
      <DoneNotice text={policy.notice} />
      <PolicyDialog opening={admin ? policy.shown : null} onClose={policy.close} onSave={save} />
    </div>
  );
}
