// Issuing invitations. An address belongs to at most one member, whatever their status, and to no
// member at all when it is already a shared mailbox's or a colleague's Quenda address: the
// invitee's mailbox and all mail to that address would otherwise be someone else's.
import type { RoleName } from '@tarnwick/contract/auth';
import { HttpError } from '../http/errors.ts';
import { directory, domainOf, OWN_DOMAINS } from '../mailboxes/identities.ts';
import {
  INVITATION_LIFETIME_MS,
  newOneTimeToken,
  tokenDigest,
  type Workspace,
} from '../workspace.ts';

export const ALREADY_MEMBER = '이미 등록된 이메일입니다.';
export const OUTSIDE_DOMAIN = `회사 도메인(${OWN_DOMAINS.join(', ')})의 이메일만 초대할 수 있습니다.`;

export interface IssuedInvitation {
  memberId: number;
  token: string;
  /** True when a pending invitation to the same address was withdrawn for this one. */
  reissued: boolean;
}

const pendingInvitationOf = (workspace: Workspace, memberId: number) =>
  [...workspace.invitations.values()].some((invitation) => invitation.memberId === memberId);

/**
 * A new invitation for `email`, or a fresh one in place of an invitation still waiting to be
 * redeemed (a lost token): the old token stops working and the member keeps their id, role and
 * projects, so mail and history already addressed to them stay theirs and a reissue never changes
 * what the first inviter granted. Members are invited only at the company's
 * own domains, the only ones this workspace can receive and send mail for.
 */
export function issueInvitation(
  workspace: Workspace,
  email: string,
  roles: RoleName[],
): IssuedInvitation {
  const address = email.trim().toLowerCase();
  if (!OWN_DOMAINS.includes(domainOf(address))) throw new HttpError(422, OUTSIDE_DOMAIN);
  const existing = workspace.memberByEmail(address);
  let memberId: number;
  if (existing) {
    if (existing.status !== 'invited' || !pendingInvitationOf(workspace, existing.id))
      throw new HttpError(409, ALREADY_MEMBER);
    for (const [key, invitation] of workspace.invitations)
      if (invitation.memberId === existing.id) workspace.invitations.delete(key);
    memberId = existing.id;
  } else {
    if (directory(workspace, true).has(address)) throw new HttpError(409, ALREADY_MEMBER);
    memberId = Math.max(0, ...workspace.members.keys()) + 1;
    workspace.members.set(memberId, {
      id: memberId,
      name: address.split('@')[0] ?? address,
      email: address,
      roles: [...roles],
      team: '',
      status: 'invited',
      totpSecret: null,
      passwordHash: '',
      lastTotpStep: -1,
      mustEnrol: true,
      permissionOverride: null,
    });
  }
  const token = newOneTimeToken();
  workspace.invitations.set(tokenDigest(token), {
    memberId,
    expiresAt: workspace.now() + INVITATION_LIFETIME_MS,
  });
  return { memberId, token, reissued: existing !== undefined };
}
