import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import type { ItemList } from '@tarnwick/contract/lists';
import type {
  PreviewSelection,
  RenderedSignature,
  SignatureContext,
  SignaturePreference,
  SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { pathQuery, postJson } from '../api/client';
import { useRead } from '../api/read';

export const SIGNATURE_CONTEXT_PATH = '/email/signatures/context';
export const SIGNATURE_TEMPLATES_PATH = '/email/signatures/templates';
export const SIGNATURE_PREVIEW_PATH = '/email/signatures/preview';

/** One cache entry for every signature screen and the mail picker. */
export function useSignatureContext() {
  return useRead(pathQuery<SignatureContext>(SIGNATURE_CONTEXT_PATH));
}

export function useSignatureTemplates() {
  return useRead(pathQuery<ItemList<SignatureTemplate>>(SIGNATURE_TEMPLATES_PATH));
}

/**
 * A preview is a read although it is a POST: its key is the path and what was sent, so every
 * distinct choice keeps its own answer and invalidating the path alone drops all of them.
 */
export function previewQuery(
  body: PreviewSelection | SignaturePreference,
  options: { enabled: boolean; retry?: boolean; keepShown?: boolean },
) {
  return queryOptions({
    queryKey: [SIGNATURE_PREVIEW_PATH, body],
    queryFn: () => postJson<RenderedSignature>(SIGNATURE_PREVIEW_PATH, body),
    enabled: options.enabled,
    ...(options.retry === false ? { retry: false } : {}),
    ...(options.keepShown ? { placeholderData: keepPreviousData } : {}),
  });
}
