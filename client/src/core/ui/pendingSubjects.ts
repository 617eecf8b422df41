import { useCallback, useState } from 'react';

interface Sending<Values> {
  count: number;
  /** What the latest of its writes sent, for an opening of the same subject made meanwhile. */
  values: Values | undefined;
}

/**
 * Which subjects (a member, an incident, a session) have a write on its way, and what it sent. A
 * write of one subject never disables another subject's button, and writes of different subjects
 * overlap.
 */
export function usePendingSubjects<Values = undefined>() {
  const [pending, setPending] = useState<ReadonlyMap<string, Sending<Values>>>(new Map());

  /** Runs `write` with `key` marked pending until it is answered; the answer passes through. */
  const track = useCallback(
    async <Answer>(key: string, write: () => Promise<Answer>, values?: Values): Promise<Answer> => {
      setPending((current) => {
        const next = new Map(current);
        next.set(key, { count: (current.get(key)?.count ?? 0) + 1, values });
        return next;
      });
      try {
        return await write();
      } finally {
        setPending((current) => {
          const next = new Map(current);
          const left = current.get(key);
          if (left && left.count > 1) next.set(key, { ...left, count: left.count - 1 });
          else next.delete(key);
          return next;
        });
      }
    },
    [],
  );

  const isPending = useCallback((key: string) => pending.has(key), [pending]);
  const sendingValues = useCallback((key: string) => pending.get(key)?.values, [pending]);

  return { track, isPending, sendingValues };
}
