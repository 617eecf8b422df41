import type {
  BrandPolicy,
  EmployeeProfile,
  SignaturePreference,
} from '@tarnwick/contract/signatures';
import { SEED_POLICIES, SEED_PROFILES, SEED_TEMPLATES, type StoredTemplate } from './seed.ts';

export interface StoredVariant {
  id: string;
  memberId: number;
  identity_id: string;
  name: string;
  preference: SignaturePreference;
}

/** A test mail as the sandbox keeps it: nothing ever leaves the server. */
export interface OutboxMessage {
  id: number;
  from: string;
  to: string;
  subject: string;
  html: string;
  plain: string;
  at: string;
}

const EMPTY_PROFILE: EmployeeProfile = {
  display_name_en: '',
  job_title: '',
  job_title_en: '',
  department: '',
  phone: '',
  custom_tagline: '',
};

/**
 * The signature domain's data: templates, brand policies, members' work profiles, each member's
 * saved preference per identity, personal copies and the sandbox outbox of test sends.
 */
export class SignatureStore {
  templates: StoredTemplate[] = [];
  policies = new Map<string, BrandPolicy>();
  #profiles = new Map<number, EmployeeProfile>();
  /** Keyed by member id, then identity id. */
  #preferences = new Map<number, Map<string, SignaturePreference>>();
  variants: StoredVariant[] = [];
  outbox: OutboxMessage[] = [];
  #nextId = 1;

  constructor() {
    this.reset();
  }

  reset(): void {
    this.templates = SEED_TEMPLATES.map((template) => ({ ...template }));
    this.policies = new Map(
      SEED_POLICIES.map((policy) => [policy.brand_id, structuredClone(policy)]),
    );
    this.#profiles = new Map(
      Object.entries(SEED_PROFILES).map(([id, profile]) => [Number(id), { ...profile }]),
    );
    this.#preferences = new Map();
    this.variants = [];
    this.outbox = [];
    this.#nextId = 1;
  }

  nextId(): number {
    return this.#nextId++;
  }

  profile(memberId: number): EmployeeProfile {
    return { ...EMPTY_PROFILE, ...this.#profiles.get(memberId) };
  }

  setProfile(memberId: number, profile: EmployeeProfile): void {
    this.#profiles.set(memberId, { ...profile });
  }

  preferencesOf(memberId: number): SignaturePreference[] {
    return [...(this.#preferences.get(memberId)?.values() ?? [])].map((preference) =>
      structuredClone(preference),
    );
  }

  preference(memberId: number, identityId: string): SignaturePreference | undefined {
    const found = this.#preferences.get(memberId)?.get(identityId);
    return found && structuredClone(found);
  }

  savePreference(memberId: number, preference: SignaturePreference): void {
    const own = this.#preferences.get(memberId) ?? new Map<string, SignaturePreference>();
    own.set(preference.identity_id, structuredClone(preference));
    this.#preferences.set(memberId, own);
  }
}
