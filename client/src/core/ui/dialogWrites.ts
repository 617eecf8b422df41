import { useCallback, useState } from 'react';
import { isOutcomeUnknown } from '../api/errors';
import { dropDraft, keepDraft, newRequestKey, takeDraft, type KeptDraft } from './keptDrafts';
import { announce } from './liveRegion';
import { errorText } from './notices';
import { currentRoute, useOpenings } from './openings';
import { reportToFrame, type ReportSecret } from './reports';

export type { KeptDraft } from './keptDrafts';

/** One opening of a dialog: each press of its button is a new one, even for the same subject. */
export interface Opening<Subject, Values> {
  readonly id: number;
  readonly subject: Subject;
  /**
   * Sent with every write of this opening. An opening that takes over a kept draft takes its key
   * too, so that its retry is the same request as the one whose answer was lost.
   */
  readonly requestKey: string;
  /** Set when an earlier opening of the same subject was closed before its write failed. */
  readonly kept?: KeptDraft<Values>;
}

/** What the answer does to its own opening while it is still shown. */
export type AfterAnswer = 'close' | 'stay';

export interface DialogWriteOptions<Subject> {
  /**
   * What the write is, said as the title of a report that reaches the person elsewhere
   * ("업무 저장"); it also names the dialog's kept drafts, which outlive the screen.
   */
  label: string;
  /** Openings of the same subject share what a failed write kept ("new" for a new item). */
  keyOf?: (subject: Subject) => string;
  /** The screen's error line: every failure goes there, whichever opening it belonged to. */
  reportFailure: (text: string) => void;
  /** Said on the screen when a write succeeds after its dialog was closed. */
  doneText: string;
}

export interface RunOptions<Answer> {
  /** A value of the answer the person must see even when the screen is gone (a token). */
  secret?: (answer: Answer) => ReportSecret | undefined;
}

/**
 * How a dialog runs its write. The write belongs to the opening that started it: its answer
 * closes, fills or shows an error in that opening only. Closing a dialog while its write runs is
 * allowed; the answer then touches no other opening and is still reported: on the screen while it
 * is shown (the done text, or the screen's error line), in the frame once it is gone. A failure, or
 * an answer that was lost, keeps what was sent with its request key, above the screen, so that the
 * next opening of the same subject starts from it and sends the same request.
 */
export function useDialogWrites<Subject, Values>({
  label,
  keyOf = () => '',
  reportFailure,
  doneText,
}: DialogWriteOptions<Subject>) {
  const [shown, setShown] = useState<Opening<Subject, Values> | null>(null);
  const [notice, setNotice] = useState('');
  const openings = useOpenings();

  const open = useCallback(
    (subject: Subject) => {
      const kept = takeDraft<Values>(label, keyOf(subject));
      const id = openings.begin();
      setShown({ id, subject, requestKey: kept?.requestKey ?? newRequestKey(), kept });
    },
    [keyOf, label, openings],
  );

  const close = useCallback(() => {
    openings.end();
    setShown(null);
  }, [openings]);

  /**
   * Sends the write of `opening`. Resolves once it is answered; rejects only when it failed while
   * its opening is still shown, so that the form in it shows the refusal and keeps what was typed.
   * `answered` sees a success first (an invitation's token) and says whether the opening closes.
   */
  async function run<Answer>(
    opening: Opening<Subject, Values>,
    values: Values,
    write: () => Promise<Answer>,
    answered?: (answer: Answer, stillShown: boolean) => AfterAnswer | undefined,
    options: RunOptions<Answer> = {},
  ): Promise<void> {
    const path = currentRoute();
    const key = keyOf(opening.subject);
    let answer: Answer;
    try {
      answer = await write();
    } catch (error) {
      const text = errorText(error);
      const tone = isOutcomeUnknown(error) ? 'unknown' : 'error';
      if (!openings.mounted()) {
        keepDraft(label, key, { values, error: text, requestKey: opening.requestKey });
        reportToFrame({ tone, title: label, text, path });
        return;
      }
      reportFailure(text);
      announce(text, 'assertive');
      if (openings.isCurrent(opening.id)) throw error;
      keepDraft(label, key, { values, error: text, requestKey: opening.requestKey });
      return;
    }
    // What an older opening of the subject kept after failing is no longer what the server holds.
    dropDraft(label, key);
    if (!openings.mounted()) {
      reportToFrame({
        tone: 'done',
        title: label,
        text: doneText,
        path,
        secret: options.secret?.(answer),
      });
      return;
    }
    const stillShown = openings.isCurrent(opening.id);
    const after = answered?.(answer, stillShown) ?? 'close';
    if (!stillShown) {
      setNotice(doneText);
      announce(doneText);
    } else if (after === 'close') close();
  }

  /** For a write that reports nothing (a departure): whether its opening is still the one shown. */
  const isShown = (opening: Opening<Subject, Values>) => openings.isCurrent(opening.id);

  return { shown, open, close, run, isShown, notice };
}

/**
 * The refusal a dialog's form shows: its own opening's only, starting from what a closed opening
 * of the same subject kept. `attempt` runs the form's write and holds its refusal here, so that
 * nothing of it reaches another opening and what was typed stays in the form.
 */
export function useRefusal(initial: string) {
  const [refusal, setRefusal] = useState(initial);
  const attempt = useCallback(async (write: () => Promise<unknown>) => {
    setRefusal('');
    try {
      await write();
    } catch (error) {
      setRefusal(errorText(error));
    }
  }, []);
  return [refusal, attempt] as const;
}
