import type { Task } from '@tarnwick/contract/tasks';
import { ownerOfMailbox } from '../mailboxes/identities.ts';
import type { Workspace } from '../workspace.ts';

/**
 * A task that now has an assignee it did not have before tells that member, unless they assigned
 * it to themselves. Saving a task unchanged tells nobody again.
 */
export function taskAssigned(
  workspace: Workspace,
  actorId: number,
  task: Task,
  previousAssignee: string,
): void {
  if (task.assignee_id === '' || task.assignee_id === previousAssignee) return;
  const assignee = workspace.members.get(Number(task.assignee_id));
  if (!assignee || assignee.id === actorId) return;
  workspace.notifications.notify(assignee.id, `새 업무가 배정되었습니다: ${task.title}`);
}

/**
 * The members of the conversation that `body` names as "@display name", found left to right. At
 * each "@" the longest name wins, so "@이준호" reaches 이준호 and not also a member called 이준.
 * Text may follow a name directly ("@이준호님"), as Korean writing attaches endings to names.
 */
export function mentionedIn(
  body: string,
  candidates: Iterable<{ id: number; name: string }>,
): Set<number> {
  const byLength = [...candidates]
    .filter((candidate) => candidate.name !== '')
    .sort((a, b) => b.name.length - a.name.length);
  const found = new Set<number>();
  for (let at = body.indexOf('@'); at !== -1; at = body.indexOf('@', at + 1)) {
    const named = byLength.find((candidate) => body.startsWith(candidate.name, at + 1));
    if (named) found.add(named.id);
  }
  return found;
}

/**
 * A chat message that mentions members of its conversation tells each of them once; the author is
 * not told of their own mention, and a name of someone outside the conversation reaches nobody
 * (they could not read the message). Members who no longer hold the chat permission are skipped
 * for the same reason.
 */
export function chatMentioned(
  workspace: Workspace,
  authorId: number,
  conversation: { name: string; members: ReadonlySet<number> },
  body: string,
): void {
  const author = workspace.members.get(authorId);
  if (!author) return;
  const present = [...conversation.members].flatMap((id) => {
    const member = workspace.members.get(id);
    return member ? [member] : [];
  });
  for (const id of mentionedIn(body, present)) {
    const member = workspace.members.get(id);
    if (!member || id === authorId || !workspace.holds(member, 'chat')) continue;
    workspace.notifications.notify(
      id,
      `${author.name}님이 '${conversation.name}' 대화에서 회원님을 언급했습니다.`,
    );
  }
}

/**
 * A message delivered to a member's own mailbox tells that member; mail to a shared mailbox tells
 * nobody in particular. The title names the sender and subject, never the body.
 */
export function mailReceived(
  workspace: Workspace,
  mailboxId: string,
  message: { from: string; subject: string },
): void {
  const member = ownerOfMailbox(workspace, mailboxId);
  if (!member || member.status !== 'active' || !workspace.holds(member, 'mail')) return;
  workspace.notifications.notify(
    member.id,
    `새 메일이 도착했습니다: ${message.subject || '(제목 없음)'} · ${message.from}`,
  );
}
