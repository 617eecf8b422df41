import type { ItemList } from '@tarnwick/contract/lists';
import { SEARCH_MIN_LENGTH, type SearchItem } from '@tarnwick/contract/search';
import { signedIn } from '../auth/guard.ts';
import type { ApiRouter } from '../routes/types.ts';
import { SEARCH_SOURCES, type SearchSource } from './sources.ts';

/** Per kind, so one busy kind cannot crowd the others out of the palette. */
export const RESULTS_PER_SOURCE = 20;
const LONGEST_TEXT = 200;

export function registerSearch(
  router: ApiRouter,
  sources: readonly SearchSource[] = SEARCH_SOURCES,
): void {
  router.get(
    '/search',
    ({ request, query, services: workspace }): { body: ItemList<SearchItem> } => {
      const { member } = signedIn(workspace, request);
      const text = (query.get('q') ?? '').trim().toLowerCase().slice(0, LONGEST_TEXT);
      if (text.length < SEARCH_MIN_LENGTH) return { body: { items: [] } };
      const items = sources.flatMap((source) =>
        source.find(workspace, member, text).slice(0, RESULTS_PER_SOURCE),
      );
      return { body: { items } };
    },
  );
}
