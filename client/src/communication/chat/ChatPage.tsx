import { useQueryClient } from '@tanstack/react-query';
import { Lock, Plus, Search } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import type { ChatMessage } from '@tarnwick/contract/chat';
import { hasPermission, request, useSession } from '../../core/api/client';
import { openEventStream } from '../../core/events/eventStream';
import { Badge, PageHeading } from '../../core/ui/blocks';
import { useDialogWrites } from '../../core/ui/dialogWrites';
import { DoneNotice, ErrorNotice, errorText } from '../../core/ui/notices';
import {
  messagesQueryPath,
  useConversations,
  useCreateConversation,
  useMessages,
  useSendMessage,
  useTeam,
  useUpdateMessage,
} from './api';
import { memberChoices, toConversationBody, type ConversationFormValues } from './conversationForm';
import { ChatComposer } from './ChatComposer';
import { coalescedReread } from './coalescedReread';
import { CONNECTION_LABELS, startLiveConnection, type ConnectionStatus } from './liveConnection';
import { MessageList } from './MessageList';
import type { MessageAction } from './MessageRow';
import { NewConversationDialog } from './NewConversationDialog';
import './chat.css';

/** Kept as the latest value for callbacks that must stay the same function between drawings. */
function useLatest<T>(value: T) {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

/**
 * Holds the live connection while the page is shown; a message event reads again whichever
 * conversation and search are open at that moment, once more after a read already under way.
 */
function useLiveConnection(openPath: string): ConnectionStatus {
  const [status, setStatus] = useState<ConnectionStatus>('waiting');
  const cache = useQueryClient();
  const path = useLatest(openPath);
  useEffect(
    () =>
      startLiveConnection({
        checkSession: () => request('/me'),
        openStream: openEventStream,
        onStatus: setStatus,
        onMessage: coalescedReread(async () => {
          if (path.current)
            await cache.invalidateQueries({ queryKey: [path.current], exact: true });
        }),
      }),
    [cache, path],
  );
  return status;
}

export function ChatPage() {
  // The frame mounts screens only while someone is signed in.
  const { user } = useSession();
  return user && <Chat user={user} />;
}

function Chat({ user }: { user: CurrentUser }) {
  const conversations = useConversations();
  const team = useTeam(hasPermission(user, 'team:read'));
  const list = Array.isArray(conversations.data?.items) ? conversations.data.items : [];

  const [selected, setSelected] = useState('');
  const [replyTarget, setReplyTarget] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState('');
  const conversationDialog = useDialogWrites<'conversation', ConversationFormValues>({
    label: '대화 공간 만들기',
    reportFailure: setFailure,
    doneText: '대화 공간을 만들었습니다.',
  });
  const [drafts] = useState(() => new Map<string, string>());
  const current = useLatest(selected);

  // The first conversation is opened as soon as the list arrives; that touches no draft.
  const first = list[0];
  if (selected === '' && first) setSelected(first.id);

  const messages = useMessages(selected, search);
  const items = Array.isArray(messages.data?.items) ? messages.data.items : [];
  const status = useLiveConnection(selected ? messagesQueryPath(selected, search) : '');
  const send = useSendMessage(selected);
  const update = useUpdateMessage(selected);
  const create = useCreateConversation();

  const title = list.find((conversation) => conversation.id === selected)?.name ?? '대화';
  // The composer keeps the text it leaves in `drafts`; a switch draws the chosen one's draft.
  const choose = (id: string) => {
    setReplyTarget(null);
    setSelected(id);
  };

  const sendMessage = async (body: string) => {
    const from = selected;
    setSending(true);
    setFailure('');
    try {
      await send.mutateAsync({ body, parent_id: replyTarget });
      if (current.current === from) setReplyTarget(null);
      return true;
    } catch (error) {
      setFailure(errorText(error));
      return false;
    } finally {
      setSending(false);
    }
  };

  const act = useLatest((action: MessageAction, message: ChatMessage) => {
    if (action === 'reply') return setReplyTarget(message.id);
    // A failed reaction, pin or delete is not reported: the next read shows what the server holds.
    if (action === 'react') update.mutate({ id: message.id, change: { reaction: '👍' } });
    if (action === 'pin') update.mutate({ id: message.id, change: { pinned: !message.pinned } });
    if (action === 'delete') update.mutate({ id: message.id, change: { deleted: true } });
  });
  const onAction = useCallback(
    (action: MessageAction, message: ChatMessage) => act.current(action, message),
    [act],
  );

  const createConversation = (values: ConversationFormValues) => {
    const opening = conversationDialog.shown;
    if (!opening) return Promise.resolve();
    return conversationDialog.run(opening, values, () =>
      create.mutateAsync(toConversationBody(values)),
    );
  };

  return (
    <div className="chat">
      <PageHeading
        title="함께 나누는 대화"
        description="팀의 생각과 업무를 채널에서 이어가세요."
        action={
          <button
            type="button"
            className="primary"
            onClick={() => {
              conversationDialog.open('conversation');
            }}
          >
            <Plus size={16} aria-hidden="true" />
            채널 / DM 만들기
          </button>
        }
      />
      <section className="panel chat-panel">
        <nav className="chat-list" aria-label="대화 목록">
          <h2>CHANNELS</h2>
          <ul>
            {list.map((conversation) => (
              <li key={conversation.id}>
                <button
                  type="button"
                  className={conversation.id === selected ? 'selected' : undefined}
                  aria-current={conversation.id === selected ? 'true' : undefined}
                  onClick={() => choose(conversation.id)}
                >
                  <span className="chat-list-name">
                    {`${conversation.kind === 'channel' ? '#' : '@'} ${conversation.name}`}
                  </span>
                  {conversation.private && <Lock size={13} aria-label="비공개" />}
                </button>
              </li>
            ))}
          </ul>
        </nav>
        <div className="chat-conversation">
          <div className="chat-head">
            <h2>{`# ${title}`}</h2>
            <Badge>{CONNECTION_LABELS[status]}</Badge>
          </div>
          <label className="chat-search">
            <Search size={15} aria-hidden="true" />
            <input
              type="search"
              aria-label="채팅 검색"
              placeholder="대화 검색"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
          </label>
          <MessageList
            conversationId={selected}
            items={items}
            ownId={String(user.id)}
            onAction={onAction}
          />
          <ChatComposer
            conversationId={selected}
            drafts={drafts}
            replying={replyTarget !== null}
            sending={sending}
            onCancelReply={() => setReplyTarget(null)}
            onSend={sendMessage}
          />
          {failure && <ErrorNotice error={failure} />}
          <DoneNotice text={conversationDialog.notice} />
        </div>
      </section>
      <NewConversationDialog
        opening={conversationDialog.shown}
        members={memberChoices(Array.isArray(team.data?.items) ? team.data.items : undefined, user)}
        onClose={conversationDialog.close}
        onCreate={createConversation}
      />
    </div>
  );
}
