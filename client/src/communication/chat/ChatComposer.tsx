import { Send } from 'lucide-react';
import { useLayoutEffect, useState } from 'react';
import { MESSAGE_LIMIT } from '@tarnwick/contract/chat';
import { platformKeyLabel } from '../../core/frame/navigation';
import { useOpenings } from '../../core/ui/openings';
import { afterSent } from './conversationForm';

/**
 * The composer of the open conversation. Its text lives here rather than in the page, so a
 * keystroke redraws the composer alone: the page around it, with its search field and conversation
 * list, stays as it is. The text is kept in `drafts` as it changes, which is how a switch away
 * leaves it as that conversation's draft; a switch draws the chosen conversation's draft.
 */
export function ChatComposer({
  conversationId,
  drafts,
  replying,
  sending,
  onCancelReply,
  onSend,
}: {
  conversationId: string;
  drafts: Map<string, string>;
  replying: boolean;
  sending: boolean;
  onCancelReply: () => void;
  /** Sends `body`; true once the server has it. */
  onSend: (body: string) => Promise<boolean>;
}) {
  const [text, setText] = useState(() => drafts.get(conversationId) ?? '');
  const [shownFor, setShownFor] = useState(conversationId);
  if (shownFor !== conversationId) {
    setShownFor(conversationId);
    setText(drafts.get(conversationId) ?? '');
  }
  // Each conversation shown is an opening: a send's answer clears text only in its own.
  const shown = useOpenings();
  useLayoutEffect(() => {
    shown.begin();
  }, [shown, conversationId]);
  useLayoutEffect(() => {
    drafts.set(conversationId, text);
  }, [drafts, conversationId, text]);

  const canSend = !sending && conversationId !== '' && text.trim() !== '';

  const submit = async () => {
    if (!canSend) return;
    const from = conversationId;
    const opening = shown.current();
    const sent = text;
    if (!(await onSend(sent))) return;
    // A switch while the message was on its way left its text as that conversation's draft.
    if (shown.isCurrent(opening)) setText((now) => afterSent(now, sent));
    else {
      const rest = afterSent(drafts.get(from) ?? '', sent);
      if (rest) drafts.set(from, rest);
      else drafts.delete(from);
    }
  };

  return (
    <div className="chat-composer">
      {replying && (
        <div className="chat-reply-note">
          <span>스레드에 답글 작성 중</span>
          <button type="button" onClick={onCancelReply}>
            취소
          </button>
        </div>
      )}
      <textarea
        aria-label="메시지"
        placeholder="메시지를 작성하세요…"
        maxLength={MESSAGE_LIMIT}
        rows={3}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey)) return;
          // A Hangul syllable still being formed: the Enter belongs to the input method.
          if (event.nativeEvent.isComposing || event.keyCode === 229) return;
          event.preventDefault();
          void submit();
        }}
      />
      <div className="chat-composer-foot">
        <span className="field-hint">{`${platformKeyLabel()} + Enter로 보내기`}</span>
        <button type="button" className="primary" disabled={!canSend} onClick={() => void submit()}>
          <Send size={15} aria-hidden="true" />
          {sending ? '보내는 중…' : '메시지 보내기'}
        </button>
      </div>
    </div>
  );
}
