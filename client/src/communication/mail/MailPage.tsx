import { useQueryClient } from '@tanstack/react-query';
import { Download, Forward, Mail, PenLine, Plus, Reply, Trash2 } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import type {
  Campaign,
  ComposeMode,
  MailFolder,
  MailMessage,
  QueueItem,
} from '@tarnwick/contract/mail';
import { downloadFile, hasPermission, patchJson, useSession } from '../../core/api/client';
import { readsAnyOf } from '../../core/api/write';
import { SignaturePreviewFrame } from '../../core/signatures/SignaturePreviewFrame';
import { Badge, Field, PageHeading, Panel } from '../../core/ui/blocks';
import { formatSeoulDateTime } from '../../core/ui/format';
import { EmptyState, ErrorNotice, errorText } from '../../core/ui/notices';
import { Segmented } from '../../core/ui/Segmented';
import {
  MIME_FILE_NAME,
  folderPath,
  useCampaignAction,
  useCampaigns,
  useCreateCampaign,
  useFolder,
  useMailboxes,
  useQueue,
  useSendMail,
} from './api';
import { CampaignDialog } from './CampaignDialog';
import { ComposeDialog } from './ComposeDialog';
import {
  campaignBody,
  campaignStep,
  composeDefaults,
  mailBody,
  queueLabel,
  quotedText,
  withoutMarkup,
  type CampaignValues,
  type ComposeState,
  type ComposeValues,
} from './mailForm';
import { MessageList } from './MessageList';
import './mail.css';

export const NO_MAILBOX_YET = '메일함을 불러온 뒤 다시 작성해 주세요.';

const FOLDERS: { value: MailFolder; label: string }[] = [
  { value: 'inbox', label: '받은 편지함' },
  { value: 'sent', label: '보낸 편지함' },
  { value: 'drafts', label: '임시 보관함' },
  { value: 'trash', label: '휴지통' },
];

type Tab = 'mail' | 'campaigns';

export function MailPage() {
  // The frame mounts screens only while someone is signed in.
  const { user } = useSession();
  return user && <Mailroom user={user} />;
}

function QueuePanel({ items }: { items: readonly QueueItem[] }) {
  const open = items.filter((item) => item.state !== 'done');
  if (open.length === 0) return null;
  return (
    <details className="panel mail-queue">
      <summary>내 발송 큐 · 예약 및 처리 상태</summary>
      <ul>
        {open.map((item) => (
          <li key={item.id} className="list-row">
            <span>
              {formatSeoulDateTime(item.available_at)}
              {item.reason && <small className="mail-queue-reason">{item.reason}</small>}
            </span>
            <Badge
              tone={item.state === 'failed' || item.state === 'cancelled' ? 'amber' : 'neutral'}
            >
              {queueLabel(item.state)}
            </Badge>
          </li>
        ))}
      </ul>
      <p className="panel-note">
        권한이나 조직 정책이 바뀐 메일은 내용을 다시 확인한 후 새로 작성하세요.
      </p>
    </details>
  );
}

function MessageView({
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

function CampaignRow({
  campaign,
  onAction,
}: {
  campaign: Campaign;
  onAction: (campaign: Campaign, action: string) => void;
}) {
  const step = campaignStep(campaign.status);
  return (
    <li className="list-row mail-campaign">
      <span>
        <strong>{campaign.title}</strong>
        <small>
          {campaign.recipient_count}명 · 테스트 전용 · 처리 {campaign.delivered}
        </small>
      </span>
      <Badge>{campaign.status}</Badge>
      {step && (
        <button type="button" onClick={() => onAction(campaign, step.action)}>
          {step.label}
        </button>
      )}
      <button type="button" onClick={() => onAction(campaign, 'cancel')}>
        취소
      </button>
    </li>
  );
}

function Mailroom({ user }: { user: CurrentUser }) {
  const canCampaign = hasPermission(user, 'campaigns');
  const cache = useQueryClient();
  const mailboxes = useMailboxes();
  const queue = useQueue();
  const campaigns = useCampaigns(canCampaign);
  const send = useSendMail();
  const createCampaign = useCreateCampaign();
  const campaignAction = useCampaignAction();

  const [chosenMailbox, setChosenMailbox] = useState('');
  const [folder, setFolder] = useState<MailFolder>('inbox');
  const [selected, setSelected] = useState<MailMessage | null>(null);
  const [tab, setTab] = useState<Tab>('mail');
  const [error, setError] = useState('');
  const [compose, setCompose] = useState<ComposeState>({
    mode: 'new',
    message: null,
    identityId: '',
    signatureId: 'default',
    requestId: '',
  });
  const [submitting, setSubmitting] = useState(false);
  const inFlight = useRef(false);
  const [composeOpen, setComposeOpen] = useState(false);
  const [campaignOpen, setCampaignOpen] = useState(false);
  // Bumped at each opening so that every opening builds a fresh form.
  const [opening, setOpening] = useState(0);

  const boxes = mailboxes.data?.items ?? [];
  // The first mailbox stands selected until the user picks another.
  const mailboxId = chosenMailbox || (boxes[0]?.id ?? '');
  const external = mailboxes.data?.external_sending === true;
  const messages = useFolder(mailboxId, folder).data?.items ?? [];

  const open = useCallback((message: MailMessage) => {
    setSelected(message);
    // Marking read is not waited for, and the list is not read again for it.
    patchJson(`/mail/${message.id}`, { read: true }).catch(() => undefined);
  }, []);

  const openCompose = (mode: ComposeMode) => {
    const identity = mode === 'draft' ? (selected?.mailbox_id ?? '') : mailboxId;
    if (!identity) {
      setError(NO_MAILBOX_YET);
      return;
    }
    setCompose({
      mode,
      message: mode === 'new' ? null : selected,
      identityId: identity,
      signatureId: (mode === 'draft' && selected?.signature_id) || 'default',
      requestId: crypto.randomUUID(),
    });
    setError('');
    setOpening((count) => count + 1);
    setComposeOpen(true);
  };

  const submitCompose = async (values: ComposeValues, draft: boolean) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setSubmitting(true);
    try {
      await send.mutateAsync(mailBody(values, compose, draft));
      setComposeOpen(false);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      inFlight.current = false;
      setSubmitting(false);
    }
  };

  const trash = (message: MailMessage) => {
    patchJson(`/mail/${message.id}`, { folder: 'trash' }).then(
      () => {
        setSelected(null);
        void cache.invalidateQueries({
          predicate: (query) => readsAnyOf(query.queryKey, [folderPath(mailboxId, folder)]),
        });
      },
      (failure: unknown) => setError(errorText(failure)),
    );
  };

  const download = (message: MailMessage) => {
    downloadFile(`/mail/${message.id}/mime`, MIME_FILE_NAME).catch((failure: unknown) =>
      setError(errorText(failure)),
    );
  };

  const openCampaign = () => {
    setCompose((state) => ({ ...state, identityId: mailboxId, signatureId: 'default' }));
    setOpening((count) => count + 1);
    setCampaignOpen(true);
  };

  const submitCampaign = async (values: CampaignValues) => {
    try {
      await createCampaign.mutateAsync(
        campaignBody(values, compose.identityId || mailboxId, compose.signatureId),
      );
      setCampaignOpen(false);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const stepCampaign = (campaign: Campaign, action: string) => {
    campaignAction.mutateAsync({ id: campaign.id, action }).catch((failure: unknown) => {
      // A failed cancel is not reported.
      if (action !== 'cancel') setError(errorText(failure));
    });
  };

  const pickers = {
    identityId: compose.identityId,
    onIdentityChange: (identityId: string) => setCompose((state) => ({ ...state, identityId })),
    signatureId: compose.signatureId,
    onSignatureChange: (signatureId: string) => setCompose((state) => ({ ...state, signatureId })),
  };

  const campaignItems = campaigns.data?.items ?? [];

  return (
    <div className="mail">
      <PageHeading
        title="메일"
        description="개인 메일과 공용 메일함을 함께 관리합니다."
        action={
          <button
            type="button"
            className="primary"
            disabled={mailboxId === ''}
            onClick={() => openCompose('new')}
          >
            <Plus size={16} aria-hidden="true" />
            메일 작성
          </button>
        }
      />
      <div className="mail-status">
        {mailboxes.data?.provider === 'smtp_imap' ? (
          <Badge tone="green">회사 메일 서버</Badge>
        ) : (
          <Badge tone="amber">SANDBOX</Badge>
        )}
        <span>
          {external
            ? '수신함을 자동으로 동기화합니다.'
            : '외부 메일 실발송 비활성 · 기존 Cloudflare 수신 경로 유지'}
        </span>
      </div>
      <QueuePanel items={queue.data?.items ?? []} />
      <Segmented<Tab>
        label="메일 보기"
        options={[
          { value: 'mail', label: '메일함' },
          ...(canCampaign ? [{ value: 'campaigns' as const, label: '캠페인' }] : []),
        ]}
        value={tab}
        onChange={setTab}
      />
      {error && <ErrorNotice error={error} />}
      {tab === 'mail' ? (
        <div className="mail-columns">
          <nav className="mail-folders" aria-label="메일 폴더">
            <Field label="메일함">
              {(id) => (
                <select
                  id={id}
                  value={mailboxId}
                  onChange={(event) => {
                    setChosenMailbox(event.target.value);
                    setSelected(null);
                  }}
                >
                  {boxes.map((mailbox) => (
                    <option key={mailbox.id} value={mailbox.id}>
                      {mailbox.title}
                    </option>
                  ))}
                </select>
              )}
            </Field>
            <div className="mail-folder-buttons">
              {FOLDERS.map((entry) => (
                <button
                  key={entry.value}
                  type="button"
                  className={entry.value === folder ? 'selected' : undefined}
                  aria-pressed={entry.value === folder}
                  onClick={() => {
                    setFolder(entry.value);
                    setSelected(null);
                  }}
                >
                  <Mail size={15} aria-hidden="true" />
                  {entry.label}
                </button>
              ))}
            </div>
          </nav>
          <section className="mail-list-column" aria-label="메일 목록 영역">
            {messages.length === 0 ? (
              <EmptyState text="이 폴더는 비어 있습니다." />
            ) : (
              <MessageList messages={messages} selectedId={selected?.id ?? null} onOpen={open} />
            )}
          </section>
          <MessageView
            message={selected}
            onTrash={trash}
            onCompose={openCompose}
            onDownload={download}
          />
        </div>
      ) : (
        <Panel
          title="승인형 캠페인"
          className="mail-campaigns"
          action={
            <button type="button" onClick={openCampaign}>
              <Plus size={15} aria-hidden="true" />새 캠페인
            </button>
          }
        >
          {campaignItems.length === 0 ? (
            <EmptyState text="캠페인을 만들고 승인한 후 테스트 큐에 예약하세요." />
          ) : (
            <ul>
              {campaignItems.map((campaign) => (
                <CampaignRow key={campaign.id} campaign={campaign} onAction={stepCampaign} />
              ))}
            </ul>
          )}
        </Panel>
      )}
      <ComposeDialog
        open={composeOpen}
        onOpenChange={setComposeOpen}
        title={external ? '메일 작성' : '메일 작성 · 테스트 전용'}
        formKey={opening}
        defaults={composeDefaults(compose.mode, compose.message)}
        quoted={quotedText(compose.mode, compose.message)}
        error={error}
        submitting={submitting}
        sendLabel={external ? '메일 보내기' : '테스트 큐로 보내기'}
        onSubmit={submitCompose}
        {...pickers}
      />
      <CampaignDialog
        open={campaignOpen}
        onOpenChange={setCampaignOpen}
        formKey={opening}
        error={error}
        onSubmit={submitCampaign}
        {...pickers}
        identityId={compose.identityId || mailboxId}
      />
    </div>
  );
}
