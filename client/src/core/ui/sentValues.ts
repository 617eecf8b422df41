import { useCallback, useState } from 'react';

interface Sending<Values> {
  count: number;
  values: Values;
}

/**
 * What a save still on its way sent, per subject. The list the screen shows predates that save, so
 * an opening of the same subject made meanwhile starts from these values: its own save then does
 * not put the older ones back.
 */
export function useSentValues<Values>() {
  const [sent, setSent] = useState<ReadonlyMap<string, Sending<Values>>>(new Map());

  /** Runs `write` with `values` kept as the subject's until it is answered; the answer passes. */
  const sending = useCallback(
    async <Answer>(key: string, values: Values, write: () => Promise<Answer>): Promise<Answer> => {
      setSent((current) =>
        new Map(current).set(key, { count: (current.get(key)?.count ?? 0) + 1, values }),
      );
      try {
        return await write();
      } finally {
        setSent((current) => {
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

  const valuesOf = useCallback((key: string) => sent.get(key)?.values, [sent]);

  return { sending, valuesOf };
}
