import type { IncomingMessage } from 'node:http';
import type { Permission } from '@tarnwick/contract/auth';
import { FORBIDDEN, HttpError, SIGN_IN_REQUIRED } from '../http/errors.ts';
import type { Member, Workspace } from '../workspace.ts';

export function bearerToken(request: IncomingMessage): string {
  const header = request.headers.authorization ?? '';
  return header.startsWith('Bearer ') ? header.slice('Bearer '.length).trim() : '';
}

/** Who is knocking, for the guessing limits: the connection's address. */
export const clientOf = (request: IncomingMessage) => request.socket.remoteAddress ?? '';

export interface SignedIn {
  member: Member;
  sessionId: string;
}

/** The caller's member for a live access token; a 401 tells the client to refresh and repeat. */
export function signedIn(workspace: Workspace, request: IncomingMessage): SignedIn {
  const found = workspace.tokens.authenticate(bearerToken(request));
  const member = found && workspace.members.get(found.userId);
  if (!found || !member || member.status !== 'active') throw new HttpError(401, SIGN_IN_REQUIRED);
  return { member, sessionId: found.sessionId };
}

/**
 * The caller, when they hold `permission`; otherwise 403. A refused write names its `attempt`, which
 * goes into the audit trail as "denied" so that probing shows up in the activity log.
 */
export function permitted(
  workspace: Workspace,
  request: IncomingMessage,
  permission: Permission,
  attempt?: { action: string; targetId?: number | string },
): SignedIn {
  const caller = signedIn(workspace, request);
  if (workspace.holds(caller.member, permission)) return caller;
  if (attempt) workspace.audit.record({ ...attempt, actorId: caller.member.id, outcome: 'denied' });
  throw new HttpError(403, FORBIDDEN);
}

// Order matters: iOS agents also say "Mac OS X", Android agents also say "Linux", Edge also "Chrome".
const SYSTEMS: [RegExp, string][] = [
  [/iPhone|iPad/, 'iOS'],
  [/Android/, 'Android'],
  [/Mac OS X|Macintosh/, 'macOS'],
  [/Windows/, 'Windows'],
  [/Linux/, 'Linux'],
];
const BROWSERS: [RegExp, string][] = [
  [/Edg\//, 'Edge'],
  [/Chrome\//, 'Chrome'],
  [/Firefox\//, 'Firefox'],
  [/Safari\//, 'Safari'],
];

const first = (table: [RegExp, string][], agent: string) =>
  table.find(([pattern]) => pattern.test(agent))?.[1];

/** A short name for the signed-in device, as the settings screen lists it. */
export function describeDevice(request: IncomingMessage): string {
  const agent = request.headers['user-agent'] ?? '';
  const app =
    request.headers.origin === 'tarnwick://localhost'
      ? 'Tarnwick HQ 데스크톱'
      : (first(BROWSERS, agent) ?? '웹 브라우저');
  const system = first(SYSTEMS, agent);
  return system ? `${app} · ${system}` : app;
}
