import { sessionStore } from '../api/client';

/**
 * What a closed opening's failed (or unknown) write left behind: the values it sent, the failure,
 * and its request key, so that the next opening of the same subject sends the same request.
 */
export interface KeptDraft<Values> {
  values: Values;
  error: string;
  requestKey: string;
}

/**
 * Kept drafts live above the screens: a person who closed a dialog and left the screen finds the
 * draft there when they come back. One store for the page, per signed-in member.
 */
const drafts = new Map<string, KeptDraft<unknown>>();

const slot = (scope: string, key: string) => `${scope}\u0000${key}`;

export function keepDraft<Values>(scope: string, key: string, draft: KeptDraft<Values>): void {
  drafts.set(slot(scope, key), draft);
}

/** Gives the draft to the opening that takes it over; it is no longer kept. */
export function takeDraft<Values>(scope: string, key: string): KeptDraft<Values> | undefined {
  const found = drafts.get(slot(scope, key)) as KeptDraft<Values> | undefined;
  drafts.delete(slot(scope, key));
  return found;
}

export function dropDraft(scope: string, key: string): void {
  drafts.delete(slot(scope, key));
}

sessionStore.subscribe(() => {
  if (sessionStore.getState().user === null) drafts.clear();
});

/** A new request key: one per opening, kept with its draft. Random bytes work on any origin. */
export function newRequestKey(): string {
  const bytes = globalThis.crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
