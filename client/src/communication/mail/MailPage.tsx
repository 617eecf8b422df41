import { useQueryClient } from '@tanstack/react-query';
import { Mail, Plus } from 'lucide-react';
import { useCallback, useState } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import type { Campaign, ComposeMode, MailFolder, MailMessage } from '@tarnwick/contract/mail';
import { downloadFile, hasPermission, patchJson, useSession } from '../../core/api/client';
import { readsAnyOf } from '../../core/api/write';
import { Badge, Field, PageHeading, Panel } from '../../core/ui/blocks';
import { useDialogWrites } from '../../core/ui/dialogWrites';
import { DoneNotice, EmptyState, ErrorNotice, errorText } from '../../core/ui/notices';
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
import { CampaignRow } from './CampaignRow';
import { ComposeDialog } from './ComposeDialog';
import {
  campaignBody,
  composeDefaults,
  mailBody,
  quotedText,
  type CampaignValues,
  type ComposeState,
  type ComposeValues,
} from './mailForm';
import { MessageList } from './MessageList';
import { MessageView } from './MessageView';
import { QueuePanel } from './QueuePanel';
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
  // By id: the view shows the message as the folder's latest read holds it, so a resumed draft
  // starts from what was stored last, and a draft the server removed is no longer offered.
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [tab, setTab] = useState<Tab>('mail');
  const [error, setError] = useState('');
  // The sender and signature chosen in the open dialog; each opening starts from its own.
  const [pick, setPick] = useState({ identityId: '', signatureId: 'default' });
  const composing = useDialogWrites<
    Omit<ComposeState, 'identityId' | 'signatureId'>,
    ComposeValues
  >({
    label: '메일 보내기',
    keyOf: (subject) => `${subject.mode}-${subject.message?.id ?? ''}`,
    reportFailure: setError,
    doneText: '메일 요청이 처리되었습니다.',
  });
  const campaigning = useDialogWrites<'campaign', CampaignValues>({
    label: '캠페인 만들기',
    reportFailure: setError,
    doneText: '캠페인을 만들었습니다.',
  });

  const boxes = mailboxes.data?.items ?? [];
  // The first mailbox is chosen once the list arrives; a re-read that reorders the list moves
  // nothing.
  const firstBox = boxes[0];
  if (chosenMailbox === '' && firstBox) setChosenMailbox(firstBox.id);
  const mailboxId = chosenMailbox;
  const external = mailboxes.data?.external_sending === true;
  const messages = useFolder(mailboxId, folder).data?.items ?? [];
  const selected = messages.find((message) => message.id === selectedId) ?? null;

  const open = useCallback((message: MailMessage) => {
    setSelectedId(message.id);
    // Marking read is not waited for, and the list is not read again for it.
    patchJson(`/mail/${message.id}`, { read: true }).catch(() => undefined);
  }, []);

  const openCompose = (mode: ComposeMode) => {
    const identity = mode === 'draft' ? (selected?.mailbox_id ?? '') : mailboxId;
    if (!identity) {
      setError(NO_MAILBOX_YET);
      return;
    }
    setPick({
      identityId: identity,
      signatureId: (mode === 'draft' && selected?.signature_id) || 'default',
    });
    setError('');
    // One request id per opening: a retry from the same dialog is the same request.
    composing.open({
      mode,
      message: mode === 'new' ? null : selected,
      requestId: crypto.randomUUID(),
    });
  };

  const submitCompose = (values: ComposeValues, draft: boolean) => {
    const opening = composing.shown;
    if (!opening) return Promise.resolve();
    const state: ComposeState = { ...opening.subject, ...pick };
    return composing.run(opening, values, () => send.mutateAsync(mailBody(values, state, draft)));
  };

  const trash = (message: MailMessage) => {
    patchJson(`/mail/${message.id}`, { folder: 'trash' }).then(
      () => {
        setSelectedId(null);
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
    setPick({ identityId: mailboxId, signatureId: 'default' });
    campaigning.open('campaign');
  };

  const submitCampaign = (values: CampaignValues) => {
    const opening = campaigning.shown;
    if (!opening) return Promise.resolve();
    const body = campaignBody(values, pick.identityId || mailboxId, pick.signatureId);
    return campaigning.run(opening, values, () => createCampaign.mutateAsync(body));
  };

  const stepCampaign = (campaign: Campaign, action: string) => {
    campaignAction.mutateAsync({ id: campaign.id, action }).catch((failure: unknown) => {
      // A failed cancel is not reported.
      if (action !== 'cancel') setError(errorText(failure));
    });
  };

  const pickers = {
    identityId: pick.identityId,
    onIdentityChange: (identityId: string) => setPick((state) => ({ ...state, identityId })),
    signatureId: pick.signatureId,
    onSignatureChange: (signatureId: string) => setPick((state) => ({ ...state, signatureId })),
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
      <DoneNotice text={composing.notice || campaigning.notice} />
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
                    setSelectedId(null);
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
                    setSelectedId(null);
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
        opening={composing.shown}
        onClose={composing.close}
        title={external ? '메일 작성' : '메일 작성 · 테스트 전용'}
        defaults={
          composing.shown?.kept?.values ??
          composeDefaults(
            composing.shown?.subject.mode ?? 'new',
            composing.shown?.subject.message ?? null,
          )
        }
        quoted={quotedText(
          composing.shown?.subject.mode ?? 'new',
          composing.shown?.subject.message ?? null,
        )}
        sendLabel={external ? '메일 보내기' : '테스트 큐로 보내기'}
        onSubmit={submitCompose}
        {...pickers}
      />
      <CampaignDialog
        opening={campaigning.shown}
        onClose={campaigning.close}
        onSubmit={submitCampaign}
        {...pickers}
        identityId={pick.identityId || mailboxId}
      />
    </div>
  );
}
