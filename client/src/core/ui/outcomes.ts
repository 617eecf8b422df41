import { useCallback, useRef, useState } from 'react';
import { isOutcomeUnknown } from '../api/errors';
import { announce } from './liveRegion';
import { errorText } from './notices';
import { currentRoute, useOpenings } from './openings';
import { reportToFrame, type ReportTone } from './reports';

/** Where one subject's action stands: running, or how its last run ended. */
export interface Outcome {
  pending: boolean;
  /** null before the first answer, and while a new run is pending. */
  tone: ReportTone | null;
  text: string;
}

export const IDLE: Outcome = { pending: false, tone: null, text: '' };

export interface ActionReport {
  /** The action, as a report's title elsewhere ("퇴사 처리 · 윤가은"). */
  label: string;
  /** Said when it succeeds; "" says nothing on success. */
  done?: string;
}

/**
 * "Run, then set a result or an error", per subject: each member, row or action has its own
 * pending flag and its own result line, so one pending departure disables only that member's
 * button, and one action's success never clears another's refusal. A later run of the same subject
 * owns its line; an older run's answer then only reaches the frame if the screen is gone. Every
 * result is announced; once the screen is gone it is reported in the frame instead.
 */
export function useOutcomes<Key extends string | number>() {
  const [outcomes, setOutcomes] = useState<ReadonlyMap<Key, Outcome>>(new Map());
  const openings = useOpenings();
  const latest = useRef(new Map<Key, number>());

  const set = useCallback((key: Key, outcome: Outcome) => {
    setOutcomes((before) => new Map(before).set(key, outcome));
  }, []);

  const run = useCallback(
    async <Answer>(
      key: Key,
      report: ActionReport,
      write: () => Promise<Answer>,
    ): Promise<Answer | undefined> => {
      const path = currentRoute();
      const mine = (latest.current.get(key) ?? 0) + 1;
      latest.current.set(key, mine);
      const own = () => openings.mounted() && latest.current.get(key) === mine;
      set(key, { pending: true, tone: null, text: '' });
      try {
        const answer = await write();
        const text = report.done ?? '';
        if (own()) {
          set(key, { pending: false, tone: 'done', text });
          announce(text);
        } else if (!openings.mounted() && text) {
          reportToFrame({ tone: 'done', title: report.label, text, path });
        }
        return answer;
      } catch (error) {
        const text = errorText(error);
        const tone: ReportTone = isOutcomeUnknown(error) ? 'unknown' : 'error';
        if (own()) {
          set(key, { pending: false, tone, text });
          announce(text, 'assertive');
        } else if (!openings.mounted()) {
          reportToFrame({ tone, title: report.label, text, path });
        }
        return undefined;
      }
    },
    [openings, set],
  );

  const of = useCallback((key: Key): Outcome => outcomes.get(key) ?? IDLE, [outcomes]);

  const clear = useCallback((key: Key) => {
    latest.current.set(key, (latest.current.get(key) ?? 0) + 1);
    setOutcomes((before) => {
      const next = new Map(before);
      next.delete(key);
      return next;
    });
  }, []);

  return { of, run, clear };
}
