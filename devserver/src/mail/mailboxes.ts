import type { Mailbox } from '@tarnwick/contract/mail';
import { FORBIDDEN, HttpError } from '../http/errors.ts';
import { identitiesOf } from '../signatures/routes.ts';
import type { Member, Workspace } from '../workspace.ts';
import { SHARED_MAILBOXES } from './seed.ts';

export interface OwnMailbox extends Mailbox {
  brand_id: string;
}

/** A member's own mailboxes (one per sender identity) and the shared ones their permissions open. */
export function mailboxesOf(workspace: Workspace, member: Member): OwnMailbox[] {
  const personal = identitiesOf(member).map((identity) => ({
    id: identity.id,
    title: `${identity.brand_id === 'quenda' ? 'Quenda' : '내 메일'} · ${identity.address}`,
    address: identity.address,
    kind: 'personal',
    brand_id: identity.brand_id,
  }));
  const shared = SHARED_MAILBOXES.filter((mailbox) =>
    workspace.holds(member, mailbox.permission),
  ).map(({ id, title, address, brand_id }) => ({ id, title, address, kind: 'shared', brand_id }));
  return [...personal, ...shared];
}

/**
 * The mailbox when the member may use it; otherwise 403, and for a write the refusal goes into the
 * audit trail. A mailbox that does not exist is refused the same way, so ids cannot be probed.
 */
export function mailboxOf(
  workspace: Workspace,
  member: Member,
  id: string,
  action?: string,
): OwnMailbox {
  const found = mailboxesOf(workspace, member).find((mailbox) => mailbox.id === id);
  if (found) return found;
  if (action)
    workspace.audit.record({ action, actorId: member.id, targetId: id, outcome: 'denied' });
  throw new HttpError(403, FORBIDDEN);
}

/** Every address inside the workspace and the mailbox that receives it, by lower-case address. */
export function directory(workspace: Workspace): Map<string, string> {
  const addresses = new Map<string, string>();
  for (const member of workspace.members.values()) {
    if (member.status !== 'active') continue;
    for (const identity of identitiesOf(member))
      addresses.set(identity.address.toLowerCase(), identity.id);
  }
  for (const mailbox of SHARED_MAILBOXES) addresses.set(mailbox.address, mailbox.id);
  return addresses;
}

/** The workspace's own mail domains: an unknown address in one of them cannot be delivered. */
export const OWN_DOMAINS = ['tarnwick.kr', 'quenda.kr'];
