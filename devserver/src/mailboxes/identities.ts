// Who sends and receives mail as whom. A member's personal mailboxes are keyed by the member's id,
// which never changes and is never reused, so no address a member is invited with (a local part
// that matches a colleague's or a shared mailbox's) can name someone else's mailbox. Shared
// mailboxes live under their own prefix. Mail, signatures, notifications and search all ask here.
import type { Permission } from '@tarnwick/contract/auth';
import type { Mailbox } from '@tarnwick/contract/mail';
import type { SenderIdentity } from '@tarnwick/contract/signatures';
import { FORBIDDEN, HttpError } from '../http/errors.ts';
import type { Member, Workspace } from '../workspace.ts';

export interface SharedMailbox {
  id: string;
  title: string;
  address: string;
  brand_id: 'tarnwick' | 'quenda';
  /** Who may read and send from it. */
  permission: Permission;
}

export const SHARED_MAILBOXES: readonly SharedMailbox[] = [
  {
    id: 'mbx-shared-support',
    title: '공용 · Quenda 고객지원 (support@quenda.kr)',
    address: 'support@quenda.kr',
    brand_id: 'quenda',
    permission: 'campaigns',
  },
  {
    id: 'mbx-shared-people',
    title: '공용 · 피플팀 (people@tarnwick.kr)',
    address: 'people@tarnwick.kr',
    brand_id: 'tarnwick',
    permission: 'hr:read',
  },
];

/** The mail domain of each brand. */
export const BRAND_DOMAINS: Record<string, string> = {
  tarnwick: 'tarnwick.kr',
  quenda: 'quenda.kr',
};

/** The workspace's own mail domains: an unknown address in one of them cannot be delivered. */
export const OWN_DOMAINS = Object.values(BRAND_DOMAINS);

/** Demo members who also send for Quenda (the service's team and its customer support). */
export const QUENDA_SENDERS: readonly number[] = [1, 4, 5, 6];

export interface OwnMailbox extends Mailbox {
  brand_id: string;
}

/** The member's mailbox at the address they were invited with, and at a second brand's. */
export const personalMailboxId = (memberId: number, secondBrand?: string) =>
  secondBrand === undefined ? `member-${memberId}` : `member-${memberId}-${secondBrand}`;

export const domainOf = (address: string) =>
  address.slice(address.lastIndexOf('@') + 1).toLowerCase();

/** The brand whose mail domain the address is at; Tarnwick's for anything else. */
const brandOf = (address: string) =>
  Object.keys(BRAND_DOMAINS).find((brand) => BRAND_DOMAINS[brand] === domainOf(address)) ??
  'tarnwick';

/** A member's own addresses: the one they were invited with, and Quenda's for its team. */
export function personalIdentitiesOf(member: Member): SenderIdentity[] {
  const own: SenderIdentity[] = [
    { id: personalMailboxId(member.id), address: member.email, brand_id: brandOf(member.email) },
  ];
  if (QUENDA_SENDERS.includes(member.id) && brandOf(member.email) !== 'quenda') {
    const local = member.email.slice(0, member.email.lastIndexOf('@'));
    own.push({
      id: personalMailboxId(member.id, 'quenda'),
      address: `${local}@${BRAND_DOMAINS.quenda}`,
      brand_id: 'quenda',
    });
  }
  return own;
}

/** Every mailbox the member may read and send from: their own, then the shared ones they hold. */
export function mailboxesOf(workspace: Workspace, member: Member): OwnMailbox[] {
  const personal = personalIdentitiesOf(member).map((identity) => ({
    id: identity.id,
    title: `${identity.id === personalMailboxId(member.id) ? '내 메일' : 'Quenda'} · ${identity.address}`,
    address: identity.address,
    kind: 'personal',
    brand_id: identity.brand_id,
  }));
  const shared = SHARED_MAILBOXES.filter((mailbox) =>
    workspace.holds(member, mailbox.permission),
  ).map(({ id, title, address, brand_id }) => ({ id, title, address, kind: 'shared', brand_id }));
  return [...personal, ...shared];
}

/** The sender identities of the signature context: one per mailbox the member may send from. */
export function identitiesOf(workspace: Workspace, member: Member): SenderIdentity[] {
  return mailboxesOf(workspace, member).map(({ id, address, brand_id }) => ({
    id,
    address,
    brand_id,
  }));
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

/** The member whose personal mailbox this is, if it is one. */
export function ownerOfMailbox(workspace: Workspace, mailboxId: string): Member | undefined {
  const found = /^member-(\d+)(?:-[a-z]+)?$/.exec(mailboxId);
  const member = found ? workspace.members.get(Number(found[1])) : undefined;
  return member && personalIdentitiesOf(member).some((own) => own.id === mailboxId)
    ? member
    : undefined;
}

/**
 * Every address taken inside the workspace, lower-cased, with the mailbox that receives it. Members
 * who are not active still hold their addresses (`withInactive`), so nobody can be invited under
 * them, but only active members receive mail.
 */
export function directory(workspace: Workspace, withInactive = false): Map<string, string> {
  const addresses = new Map<string, string>();
  for (const member of workspace.members.values()) {
    if (!withInactive && member.status !== 'active') continue;
    for (const identity of personalIdentitiesOf(member))
      addresses.set(identity.address.toLowerCase(), identity.id);
  }
  for (const mailbox of SHARED_MAILBOXES) addresses.set(mailbox.address, mailbox.id);
  return addresses;
}
