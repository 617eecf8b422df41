import { useMutation, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { request } from './client';
import { isOutcomeUnknown } from './errors';

export interface WriteSpec<Input> {
  method: 'POST' | 'PATCH' | 'PUT';
  /** The endpoint of this input, e.g. "/tasks/7" for an edit. */
  path: (input: Input) => string;
  /** The exact body the server is to receive. */
  body: (input: Input) => unknown;
  /** The reads the endpoint changes: each path, with or without a query string, is read again. */
  invalidates: readonly string[];
  /**
   * The opening's request key, for a write that creates: every send from one opening, and from a
   * later opening that took over its kept draft, carries the same key (see `RequestOptions`).
   */
  requestKey?: (input: Input) => string | undefined;
}

/** Whether a cached read belongs to one of the paths: "/finance" covers "/finance?start=…". */
export function readsAnyOf(key: readonly unknown[], paths: readonly string[]): boolean {
  const [path] = key;
  return (
    typeof path === 'string' &&
    paths.some((wanted) => path === wanted || path.startsWith(`${wanted}?`))
  );
}

/** Reads again every cached read of the paths; resolves when the shown ones have been answered. */
export function rereadPaths(cache: QueryClient, paths: readonly string[]): Promise<void> {
  return cache.invalidateQueries({ predicate: (query) => readsAnyOf(query.queryKey, paths) });
}

/**
 * Every screen's write: send once (writes are never retried), then read again what the endpoint
 * changed. Nothing is updated ahead of the server's answer. The re-read is not awaited on success:
 * the caller closes its dialog while the lists refresh. When the outcome is unknown the write stays
 * pending until the re-read is answered, so that a stored item shows before the person can send
 * again. `Answer` types the body of a write whose answer the screen reads (an invitation's token).
 */
export function useWrite<Input, Answer = unknown>(spec: WriteSpec<Input>) {
  const cache = useQueryClient();
  return useMutation({
    mutationFn: async (input: Input) => {
      try {
        return await request<Answer>(spec.path(input), {
          method: spec.method,
          body: JSON.stringify(spec.body(input)),
          requestKey: spec.requestKey?.(input),
        });
      } catch (error) {
        if (isOutcomeUnknown(error)) await rereadPaths(cache, spec.invalidates);
        throw error;
      }
    },
    onSuccess: () => {
      void rereadPaths(cache, spec.invalidates);
    },
  });
}
