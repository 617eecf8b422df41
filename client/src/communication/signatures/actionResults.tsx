import { useCallback, useState } from 'react';
import { ErrorNotice, errorText } from '../../core/ui/notices';

export const ADMIN_DONE = '서버에 반영했습니다.';

export interface ActionResult {
  text: string;
  failed: boolean;
}

/**
 * One result per action of a panel, each shown beside its own form or row: an answer sets its
 * action's result only, so a later success of another action never hides an earlier refusal.
 */
export function useActionResults(onDone: () => unknown) {
  const [results, setResults] = useState<ReadonlyMap<string, ActionResult>>(() => new Map());
  const settle = useCallback((key: string, result: ActionResult) => {
    setResults((now) => new Map(now).set(key, result));
  }, []);

  /** Buttons stay enabled while it runs: a repeated press is a repeated request. */
  const run = useCallback(
    async (key: string, action: () => Promise<unknown>) => {
      try {
        await action();
      } catch (failure) {
        settle(key, { text: errorText(failure), failed: true });
        return;
      }
      void onDone();
      settle(key, { text: ADMIN_DONE, failed: false });
    },
    [onDone, settle],
  );

  return { run, of: (key: string) => results.get(key) };
}

export function ActionResultLine({ result }: { result: ActionResult | undefined }) {
  if (!result) return null;
  return result.failed ? (
    <ErrorNotice error={result.text} />
  ) : (
    <p role="status" className="signature-result">
      {result.text}
    </p>
  );
}
