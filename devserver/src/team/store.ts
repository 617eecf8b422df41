import type { SensitiveRecord } from '@tarnwick/contract/team';
import { SEED_PROFILES, type TeamProfile } from './seed.ts';

/**
 * What the team screen adds to a member: the projects they may reach and their HR record, by member
 * id. Members themselves (roles, status, sessions) belong to the workspace.
 */
export class TeamStore {
  #profiles = new Map<number, TeamProfile>();

  constructor() {
    this.reset();
  }

  reset(): void {
    this.#profiles = new Map(
      Object.entries(SEED_PROFILES).map(([id, profile]) => [
        Number(id),
        { projects: [...profile.projects], sensitive: { ...profile.sensitive } },
      ]),
    );
  }

  profile(memberId: number): TeamProfile {
    const profile = this.#profiles.get(memberId);
    return {
      projects: [...(profile?.projects ?? [])],
      sensitive: { ...profile?.sensitive },
    };
  }

  setProjects(memberId: number, projects: readonly string[]): void {
    this.#profiles.set(memberId, { ...this.profile(memberId), projects: [...projects] });
  }

  setSensitive(memberId: number, sensitive: SensitiveRecord): void {
    this.#profiles.set(memberId, { ...this.profile(memberId), sensitive: { ...sensitive } });
  }
}
