import { useQueryClient } from '@tanstack/react-query';
import type { SignaturePreference } from '@tarnwick/contract/signatures';
import { request } from '../../core/api/client';
import {
  SIGNATURE_CONTEXT_PATH,
  SIGNATURE_PREVIEW_PATH,
  SIGNATURE_TEMPLATES_PATH,
} from '../../core/signatures/api';

export const PREFERENCES_PATH = '/email/signatures/preferences';
export const VARIANTS_PATH = '/email/signatures/variants';
export const TEST_SEND_PATH = '/email/signatures/test-send';
/** A test mail lands in the mail screen's reads: the sandbox's sent folder and the send queue. */
export const TEST_SEND_REREADS = ['/mail', '/mail/queue'];
export const TEMPLATES_PATH = SIGNATURE_TEMPLATES_PATH;
export const POLICIES_PATH = '/email/signatures/policies';
export const PROFILES_PATH = '/email/signatures/profiles';

export const templatePath = (id: string) => `${TEMPLATES_PATH}/${encodeURIComponent(id)}`;

export function send<T = unknown>(
  method: 'POST' | 'PUT' | 'PATCH' | 'DELETE' | 'GET',
  path: string,
  body?: unknown,
): Promise<T> {
  return request<T>(path, {
    method,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

export const savePreference = (preference: SignaturePreference) =>
  send<SignaturePreference>('PUT', PREFERENCES_PATH, preference);

/** Invalidations the signature screens make after their writes. */
export function useSignatureCache() {
  const cache = useQueryClient();
  const drop = (path: string) => cache.invalidateQueries({ queryKey: [path] });
  return {
    context: () => drop(SIGNATURE_CONTEXT_PATH),
    /** After an administrator's change: templates, policies and every preview may differ. */
    everything: () =>
      Promise.all([
        drop(SIGNATURE_CONTEXT_PATH),
        drop(SIGNATURE_TEMPLATES_PATH),
        drop(SIGNATURE_PREVIEW_PATH),
      ]),
  };
}
