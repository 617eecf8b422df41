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

/** One action's result, beside its own form or row. */
export function ActionResultLine({ outcome }: { outcome: Outcome }) {
  if (outcome.tone === null || outcome.text === '') return null;
  return outcome.tone === 'done' ? (
    <p role="status" className="signature-result">
      {outcome.text}
    </p>
  ) : (
    <ErrorNotice error={outcome.text} />
  );
}
