import {
  SEARCH_TYPE_CHAT,
  SEARCH_TYPE_MAIL,
  SEARCH_TYPE_TASK,
  type SearchItem,
} from '@tarnwick/contract/search';
import { mailboxesOf } from '../mailboxes/identities.ts';
import type { Member, Workspace } from '../workspace.ts';

/**
 * One kind of thing the search finds. A source answers only what this member may see: it checks
 * the permission of its kind and, where items have their own audience (a conversation's members,
 * a mailbox's owner), that too. The text arrives lower-cased and trimmed.
 */
export interface SearchSource {
  find(workspace: Workspace, member: Member, text: string): SearchItem[];
}

const matches = (label: string, text: string) => label.toLowerCase().includes(text);

const tasks: SearchSource = {
  find(workspace, member, text) {
    if (!workspace.holds(member, 'tasks')) return [];
    return workspace.tasks
      .list()
      .filter((task) => matches(task.title, text))
      .map((task) => ({ type: SEARCH_TYPE_TASK, id: String(task.id), label: task.title }));
  },
};

/**
 * Mail in the mailboxes this member may open (their own and the shared ones their permissions
 * give), by subject or sender; the trash is left out, as it is on its way out.
 */
const mail: SearchSource = {
  find(workspace, member, text) {
    if (!workspace.holds(member, 'mail')) return [];
    const open = new Set(mailboxesOf(workspace, member).map((mailbox) => mailbox.id));
    return workspace.mail.messages
      .filter(
        (message) =>
          open.has(message.mailbox_id) &&
          message.folder !== 'trash' &&
          (matches(message.subject, text) || matches(message.from, text)),
      )
      .map((message) => ({
        type: SEARCH_TYPE_MAIL,
        id: String(message.id),
        label: `${message.subject} · ${message.from}`,
      }));
  },
};

/** Long enough to recognise a message in a one-line result. */
const CHAT_LABEL_LENGTH = 80;

/** "conversation · first words of the message", on one line, so the palette row says where it is. */
function chatLabel(conversation: string, body: string): string {
  const line = body.replace(/\s+/g, ' ').trim();
  const chars = [...line];
  const shown =
    chars.length > CHAT_LABEL_LENGTH ? `${chars.slice(0, CHAT_LABEL_LENGTH).join('')}…` : line;
  return `${conversation} · ${shown}`;
}

const chat: SearchSource = {
  find(workspace, member, text) {
    if (!workspace.holds(member, 'chat')) return [];
    return workspace.chat.searchFor(member.id, text).map((message) => ({
      type: SEARCH_TYPE_CHAT,
      id: message.id,
      label: chatLabel(message.conversation, message.body),
    }));
  },
};

/** Every kind the search covers, in the order results are listed. */
export const SEARCH_SOURCES: readonly SearchSource[] = [tasks, mail, chat];
