import { useMutation, useQueryClient } from '@tanstack/react-query';
import { patchJson, postJson } from './client';

export interface WriteSpec<Input> {
  method: 'POST' | 'PATCH';
  /** The endpoint of this input, e.g. "/tasks/7" for an edit. */
  path: (input: Input) => string;
  /** The exact body the server is to receive. */
  body: (input: Input) => unknown;
  /**
   * The reads the endpoint changes: each path, with or without a query string, is read again.
   * Given the input when they depend on it, so that an answer re-reads what its own write changed.
   */
  invalidates: readonly string[] | ((input: Input) => readonly string[]);
}

/** Whether a cached read belongs to one of the paths: "/finance" covers "/finance?start=…". */
export function readsAnyOf(key: readonly unknown[], paths: readonly string[]): boolean {
  const [path] = key;
  return (
    typeof path === 'string' &&
    paths.some((wanted) => path === wanted || path.startsWith(`${wanted}?`))
  );
}

/**
 * Every screen's write: send once (writes are never retried), then read again what the endpoint
 * changed. Nothing is updated ahead of the server's answer. The re-read is not awaited: the caller
 * closes its dialog on success while the lists refresh. `Answer` types the body of a write whose
 * answer the screen reads (an invitation's token).
 */
export function useWrite<Input, Answer = unknown>(spec: WriteSpec<Input>) {
  const cache = useQueryClient();
  return useMutation({
    mutationFn: (input: Input) =>
      spec.method === 'POST'
        ? postJson<Answer>(spec.path(input), spec.body(input))
        : patchJson<Answer>(spec.path(input), spec.body(input)),
    onSuccess: (_answer, input) => {
      const paths =
        typeof spec.invalidates === 'function' ? spec.invalidates(input) : spec.invalidates;
      void cache.invalidateQueries({ predicate: (query) => readsAnyOf(query.queryKey, paths) });
    },
  });
}
