import type { CurrentUser, WorkspaceSettings } from '../../client/src/shared-api/auth.ts';
import { hashPassword } from './auth/passwords.ts';
import { TokenStore } from './auth/tokens.ts';
import { DEMO_MEMBERS, permissionsFor, type DemoMember } from './seed.ts';

export interface Member extends DemoMember {
  passwordHash: string;
  /** The last authenticator time step accepted, so a code cannot sign in twice. */
  lastTotpStep: number;
}

export interface WorkspaceOptions {
  demoPassword: string;
  accessTtlSeconds: number;
  mode: WorkspaceSettings['mode'];
  now?: () => number;
}

/**
 * Everything the server holds, in memory. Feature modules keep their records here as well, and
 * reset() puts all of it back to the seeded state (test mode calls it between tests).
 */
export class Workspace {
  readonly now: () => number;
  readonly options: WorkspaceOptions;
  members = new Map<number, Member>();
  tokens: TokenStore;
  settings: WorkspaceSettings;
  // Hashing is slow by design; the seeded hashes are made once and reused by every reset.
  readonly #seedHashes: Map<number, string>;

  private constructor(options: WorkspaceOptions, seedHashes: Map<number, string>) {
    this.options = options;
    this.now = options.now ?? (() => Date.now());
    this.#seedHashes = seedHashes;
    this.tokens = new TokenStore(this.now, options.accessTtlSeconds);
    this.settings = this.#seedSettings();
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
        },
      ]),
    );
    this.tokens = new TokenStore(this.now, this.options.accessTtlSeconds);
    this.settings = this.#seedSettings();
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
      permissions: permissionsFor(member.roles),
      status: member.status,
      team: member.team,
    };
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
