import { isOutcomeUnknown } from '../../core/api/errors';
import type { Outcome } from '../../core/ui/outcomes';
import { ErrorNotice } from '../../core/ui/notices';

export const ADMIN_DONE = '서버에 반영했습니다.';

/**
 * A write that, whatever its answer, has the page read again what it may have changed: after a
 * success, and before a lost answer is reported, so that an item the server did store shows before
 * the same thing can be sent again.
 */
export async function thenReread(write: () => Promise<unknown>, reread: () => unknown) {
  try {
    await write();
  } catch (error) {
    if (isOutcomeUnknown(error)) await reread();
    throw error;
  }
  void reread();
}

/** The panel's results, one line per action that has answered, each named by its action. */
export function ActionResults({
  actions,
  outcomeOf,
}: {
  actions: ReadonlyMap<string, string>;
  outcomeOf: (key: string) => Outcome;
}) {
  const answered = [...actions].filter(([key]) => outcomeOf(key).tone !== null);
  if (answered.length === 0) return null;
  return (
    <div className="signature-admin-results">
      {answered.map(([key, label]) => {
        const outcome = outcomeOf(key);
        return outcome.tone === 'done' ? (
          <p key={key} role="status" className="signature-result">
            <span className="caption">{label} · </span>
            <span>{outcome.text}</span>
          </p>
        ) : (
          <ErrorNotice key={key} error={`${label} · ${outcome.text}`} />
        );
      })}
    </div>
  );
}
