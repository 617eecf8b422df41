import type { CurrentUser, Permission, WorkspaceSettings } from '@tarnwick/contract/auth';
import { createHash, randomBytes } from 'node:crypto';
import { AuditTrail } from './audit.ts';
import { hashPassword } from './auth/passwords.ts';
import { DocumentStore } from './documents/store.ts';
import { EventHub } from './chat/events.ts';
import { ChatStore } from './chat/store.ts';
import { AttemptThrottle } from './auth/throttle.ts';
import { TokenStore } from './auth/tokens.ts';
import { FinanceStore } from './finance/store.ts';
import { NoticeBoard } from './home/notices.ts';
import { MailStore } from './mail/store.ts';
import { MonitoringCollector } from './monitoring/collector.ts';
import { IncidentStore } from './monitoring/incidents.ts';
import { NotificationStore } from './notifications/store.ts';
import { DEMO_MEMBERS, permissionsFor, type DemoMember } from './seed.ts';
import { SignatureStore } from './signatures/store.ts';
import { TaskStore } from './tasks/store.ts';
import { TeamStore } from './team/store.ts';

export interface Member extends DemoMember {
  passwordHash: string;
  /** The last authenticator time step accepted, so a code cannot sign in twice. */
  lastTotpStep: number;
  /** Joined by invitation: may not sign in before registering an authenticator. */
  mustEnrol: boolean;
  /** Set by test mode only: these permissions instead of the ones the roles give. */
  permissionOverride: Permission[] | null;
}

/** A one-time invitation, kept by the hash of its token only. */
export interface Invitation {
  memberId: number;
  expiresAt: number;
}

/** An authenticator registration between its start and its confirming code. */
export interface Enrolment {
  memberId: number;
  secret: string;
  expiresAt: number;
}

/** The first administrator's one-time link, open until the owner has a password and an authenticator. */
export interface OwnerSetup {
  tokenHash: string;
  memberId: number;
  pending: { secret: string; passwordHash: string } | null;
}

export const INVITATION_LIFETIME_MS = 48 * 3600 * 1000;
export const ENROLMENT_LIFETIME_MS = 10 * 60 * 1000;
const OWNER_ID = 1;

// One-time tokens are kept only as hashes, like the session tokens.
export const tokenDigest = (token: string) => createHash('sha256').update(token).digest('hex');
export const newOneTimeToken = () => randomBytes(24).toString('base64url');

export interface WorkspaceOptions {
  demoPassword: string;
  accessTtlSeconds: number;
  mode: WorkspaceSettings['mode'];
  /** Start without an active owner: the owner activates the workspace through a one-time link. */
  ownerless?: boolean;
  now?: () => number;
}

/**
 * Everything the server holds, in memory: what every domain shares (members and their permissions,
 * sessions, the audit trail, the clock) and one store per domain, assembled here. reset() puts all
 * of it back to the seeded state (test mode calls it between tests).
 */
export class Workspace {
  readonly now: () => number;
  readonly options: WorkspaceOptions;
  members = new Map<number, Member>();
  audit: AuditTrail;
  readonly tasks = new TaskStore();
  readonly team = new TeamStore();
  readonly chat: ChatStore;
  readonly events = new EventHub();
  readonly signatures = new SignatureStore();
  readonly notices: NoticeBoard;
  readonly finance: FinanceStore;
  readonly monitoring: MonitoringCollector;
  readonly incidents = new IncidentStore();
  readonly documents = new DocumentStore();
  readonly notifications: NotificationStore;
  readonly mail: MailStore;
  tokens: TokenStore;
  readonly throttle: AttemptThrottle;
  settings: WorkspaceSettings;
  invitations = new Map<string, Invitation>();
  enrolments = new Map<string, Enrolment>();
  ownerSetup: OwnerSetup | null = null;
  /** The owner link's token as issued at start or reset, for printing; null with an owner. */
  ownerSetupToken: string | null = null;
  // Hashing is slow by design; the seeded hashes are made once and reused by every reset.
  readonly #seedHashes: Map<number, string>;

  private constructor(options: WorkspaceOptions, seedHashes: Map<number, string>) {
    this.options = options;
    this.now = options.now ?? (() => Date.now());
    this.#seedHashes = seedHashes;
    this.tokens = new TokenStore(this.now, options.accessTtlSeconds);
    this.throttle = new AttemptThrottle(this.now);
    this.settings = this.#seedSettings();
    this.audit = new AuditTrail(this.now);
    this.notices = new NoticeBoard(this.now);
    this.finance = new FinanceStore(this.now);
    this.monitoring = new MonitoringCollector(this.now);
    this.chat = new ChatStore(this.now);
    this.notifications = new NotificationStore(this.now);
    this.mail = new MailStore(this.now);
    this.reset();
  }

  static async create(options: WorkspaceOptions): Promise<Workspace> {
    const hashes = new Map<number, string>();
    for (const member of DEMO_MEMBERS)
      hashes.set(member.id, await hashPassword(options.demoPassword));
    return new Workspace(options, hashes);
  }

  reset(): void {
    this.members = new Map(
      DEMO_MEMBERS.map((member) => [
        member.id,
        {
          ...member,
          roles: [...member.roles],
          passwordHash: this.#seedHashes.get(member.id) ?? '',
          lastTotpStep: -1,
          mustEnrol: false,
          permissionOverride: null,
        },
      ]),
    );
    this.tokens = new TokenStore(this.now, this.options.accessTtlSeconds);
    this.throttle.clear();
    this.settings = this.#seedSettings();
    this.invitations = new Map();
    this.enrolments = new Map();
    this.ownerSetup = null;
    this.ownerSetupToken = this.options.ownerless ? this.openOwnerSetup() : null;
    this.audit = new AuditTrail(this.now);
    this.tasks.reset();
    this.team.reset();
    this.signatures.reset();
    this.mail.reset();
    this.notices.reset();
    this.finance.reset();
    this.incidents.reset();
    this.documents.reset();
    this.chat.reset(new Map(DEMO_MEMBERS.map((member) => [member.id, member.name])));
    this.events.closeAll();
    this.events.testing = { refuse: false, dropAfter: null, chunkBytes: null };
    this.notifications.reset();
  }

  /**
   * Puts the workspace back to "no owner yet": the owner account loses its password and
   * authenticator, and a new one-time link token (returned once, kept as a hash) activates it.
   */
  openOwnerSetup(): string {
    const owner = this.members.get(OWNER_ID);
    if (!owner) throw new Error('the seeded owner is missing');
    Object.assign(owner, {
      status: 'invited',
      passwordHash: '',
      totpSecret: null,
      lastTotpStep: -1,
    } satisfies Partial<Member>);
    this.tokens.revokeAllOf(OWNER_ID);
    const token = newOneTimeToken();
    this.ownerSetup = { tokenHash: tokenDigest(token), memberId: OWNER_ID, pending: null };
    return token;
  }

  /**
   * A member who stops working here (suspended or departed) loses every session and any invitation
   * not yet redeemed, which would otherwise make them active again.
   */
  endAccessOf(memberId: number): void {
    this.tokens.revokeAllOf(memberId);
    for (const [key, invitation] of this.invitations)
      if (invitation.memberId === memberId) this.invitations.delete(key);
  }

  memberByEmail(email: string): Member | undefined {
    const wanted = email.trim().toLowerCase();
    return [...this.members.values()].find((member) => member.email.toLowerCase() === wanted);
  }

  currentUser(member: Member): CurrentUser {
    return {
      id: member.id,
      name: member.name,
      email: member.email,
      roles: [...member.roles],
      permissions: this.permissionsOf(member),
      status: member.status,
      team: member.team,
    };
  }

  /** Decided from the roles on every call, so a change of roles takes effect at once. */
  permissionsOf(member: Member): Permission[] {
    return member.permissionOverride
      ? [...member.permissionOverride]
      : permissionsFor(member.roles);
  }

  /** "*" holds everything; the rest match exactly, as the client's check does. */
  holds(member: Member, permission: Permission): boolean {
    const held = this.permissionsOf(member);
    return held.includes('*') || held.includes(permission);
  }

  #seedSettings(): WorkspaceSettings {
    return {
      mode: this.options.mode,
      agent_configured: false,
      external_mail: false,
      mfa_required: false,
    };
  }
}
