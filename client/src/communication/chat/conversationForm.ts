// NewConversationDialog's form: the values it holds, the members it offers and the exact body it sends.
import * as z from 'zod/mini';
import type { CurrentUser } from '@tarnwick/contract/auth';
import { CONVERSATION_KINDS, type ConversationBody } from '@tarnwick/contract/chat';
import type { TeamMember } from '@tarnwick/contract/team';

export const KIND_LABELS: Record<(typeof CONVERSATION_KINDS)[number], string> = {
  channel: '채널',
  dm: 'DM',
  group: '그룹 DM',
};

export const conversationFormSchema = z.object({
  name: z.string().check(z.refine((name) => name.trim() !== '', '이름을 입력하세요.')),
  kind: z.enum(CONVERSATION_KINDS),
  // A multiple choice gives a list; with a single entry some browsers' form code gives a string.
  members: z.union([z.array(z.string()), z.string(), z.boolean()]),
  private: z.boolean(),
});

export type ConversationFormValues = z.infer<typeof conversationFormSchema>;

export const EMPTY_CONVERSATION_FORM: ConversationFormValues = {
  name: '',
  kind: 'channel',
  members: [],
  private: false,
};

/** Everyone active but the user, as "name · team", in list order. */
export function memberChoices(team: readonly TeamMember[] | undefined, user: CurrentUser) {
  return (team ?? [])
    .filter((member) => member.status === 'active' && member.id !== String(user.id))
    .map((member) => ({ value: member.id, label: `${member.name} · ${member.team}` }));
}

export function toConversationBody(values: ConversationFormValues): ConversationBody {
  const chosen = Array.isArray(values.members)
    ? values.members
    : typeof values.members === 'string'
      ? [values.members]
      : [];
  return {
    name: values.name,
    kind: values.kind,
    private: values.private,
    members: chosen.map(String).filter((id) => id !== ''),
  };
}

/**
 * The composer once a message is stored: the sent text goes, whatever was typed after it while the
 * message was on its way stays.
 */
export function afterSent(now: string, sent: string): string {
  if (now === sent) return '';
  return now.startsWith(sent) ? now.slice(sent.length).replace(/^\s+/, '') : now;
}
