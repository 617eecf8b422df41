import { useState } from 'react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import type { DocumentList, DocumentPolicy, DocumentPreview } from '@tarnwick/contract/documents';
import { pathQuery, request } from '../../core/api/client';
import { readsAnyOf } from '../../core/api/write';
import { useRawRead, useRead, type Read } from '../../core/api/read';

export const DOCUMENTS_PATH = '/documents';

/** The list for one search text; each text is a cache entry of its own. */
export function documentsPath(text: string): string {
  return `${DOCUMENTS_PATH}?q=${encodeURIComponent(text)}`;
}

export const documentPath = (id: string, tail: 'preview' | 'policy' | 'download') =>
  `${DOCUMENTS_PATH}/${encodeURIComponent(id)}/${tail}`;

/**
 * The list for the search text as the screen shows it. Each letter starts the read of its own text
 * at once; until that read settles, the last settled one stays in sight (its rows, its empty
 * answer or its failure) and `reading` says a read is under way. Drawing a loading state between
 * two answers would lay out and paint the list twice a keystroke, and flash it while typing.
 */
export function useDocuments(text: string): { list: Read<DocumentList>; reading: boolean } {
  const read = useRead(pathQuery<DocumentList>(documentsPath(text)));
  const [settled, setSettled] = useState<Read<DocumentList> | null>(null);
  // Kept from the render in which a read settled (React's pattern for state taken from a render).
  if (
    !read.isPending &&
    (settled === null || read.data !== settled.data || read.error !== settled.error)
  )
    setSettled(read);
  const shown = read.isPending && settled ? { ...settled, refetch: read.refetch } : read;
  return { list: shown, reading: read.isFetching };
}

/** The body stays in the memory cache only; nothing of it is written anywhere. */
export function usePreview(id: string | null) {
  return useRead(pathQuery<DocumentPreview>(documentPath(id ?? '', 'preview'), id !== null));
}

// Not a drawn read: the dialog waits for this opening's own answer, which the plain query tells.
export function usePolicy(id: string | null, enabled: boolean) {
  return useRawRead(
    pathQuery<DocumentPolicy>(documentPath(id ?? '', 'policy'), id !== null && enabled),
  );
}

/** Replaces one document's policy, then reads the document list again (grades and rights change). */
export function useSavePolicy() {
  const cache = useQueryClient();
  return useMutation({
    mutationFn: ({ id, body }: { id: string; body: DocumentPolicy }) =>
      request(documentPath(id, 'policy'), { method: 'PUT', body: JSON.stringify(body) }),
    onSuccess: (_answer, { id }) => {
      // The next opening of the dialog reads the policy afresh instead of showing the old one. An
      // opening shown now keeps its read: dropping it would put the form back to loading and lose
      // what is typed in it.
      cache.removeQueries({ queryKey: [documentPath(id, 'policy')], type: 'inactive' });
      void cache.invalidateQueries({
        predicate: (query) => readsAnyOf(query.queryKey, [DOCUMENTS_PATH]),
      });
    },
  });
}
