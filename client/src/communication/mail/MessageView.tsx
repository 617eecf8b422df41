import { Download, Forward, PenLine, Reply, Trash2 } from 'lucide-react';
import type { ComposeMode, MailMessage } from '@tarnwick/contract/mail';
import { SignaturePreviewFrame } from '../../core/signatures/SignaturePreviewFrame';
import { EmptyState } from '../../core/ui/notices';
import { withoutMarkup } from './mailForm';

export function MessageView({
  message,
  onTrash,
  onCompose,
  onDownload,
}: {
  message: MailMessage | null;
  onTrash: (message: MailMessage) => void;
  onCompose: (mode: ComposeMode) => void;
  onDownload: (message: MailMessage) => void;
}) {
  if (!message)
    return (
      <section className="mail-view" aria-label="메일 내용">
        <EmptyState text="확인할 메일을 선택하세요." />
      </section>
    );
  const to = (message.to ?? []).join(', ');
  const isDraft = message.state === 'draft';
  return (
    <section className="mail-view" aria-label="메일 내용">
      <div className="mail-view-heading">
        <h2>{message.subject}</h2>
        <button type="button" onClick={() => onTrash(message)}>
          <Trash2 size={15} aria-hidden="true" />
          휴지통
        </button>
      </div>
      <p className="mail-view-parties">
        {message.from || '테스트 발송'} → {to || '공용 메일함'}
      </p>
      {message.html ? (
        <SignaturePreviewFrame html={message.preview_html || message.html} title="보낸 메일 HTML" />
      ) : (
        <pre className="mail-view-text">{withoutMarkup(message.body)}</pre>
      )}
      <div className="button-row mail-view-actions">
        {isDraft ? (
          <button type="button" onClick={() => onCompose('draft')}>
            <PenLine size={15} aria-hidden="true" />
            임시 저장 이어쓰기
          </button>
        ) : (
          <>
            <button type="button" onClick={() => onCompose('reply')}>
              <Reply size={15} aria-hidden="true" />
              답장
            </button>
            <button type="button" onClick={() => onCompose('forward')}>
              <Forward size={15} aria-hidden="true" />
              전달
            </button>
          </>
        )}
        {message.signature_snapshot_id && !isDraft && (
          <button type="button" onClick={() => onDownload(message)}>
            <Download size={15} aria-hidden="true" />
            MIME 다운로드
          </button>
        )}
      </div>
    </section>
  );
}
