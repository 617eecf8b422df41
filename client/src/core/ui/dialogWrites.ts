import { useCallback, useRef, useState } from 'react';
import { errorText } from './notices';

/** What a closed opening's failed write left behind: the values it sent and the refusal. */
export interface KeptDraft<Values> {
  values: Values;
  error: string;
}

/** One opening of a dialog: each press of its button is a new one, even for the same subject. */
export interface Opening<Subject, Values> {
  readonly id: number;
  readonly subject: Subject;
  /** Set when an earlier opening of the same subject was closed before its write failed. */
  readonly kept?: KeptDraft<Values>;
}

/** What the answer does to its own opening while it is still shown. */
export type AfterAnswer = 'close' | 'stay';

export interface DialogWriteOptions<Subject> {
  /** Openings of the same subject share what a failed write kept ("new" for a new item). */
  keyOf?: (subject: Subject) => string;
  /** The screen's error line: every failure goes there, whichever opening it belonged to. */
  reportFailure: (text: string) => void;
  /** Said on the screen when a write succeeds after its dialog was closed. */
  doneText: string;
}

/**
 * How a dialog runs its write. The write belongs to the opening that started it: its answer
 * closes, fills or shows an error in that opening only. Closing a dialog while its write runs is
 * allowed; the answer then touches no other opening and is still reported (the done text, or the
 * screen's error line), and a failure keeps what was sent so that the next opening of the same
 * subject starts from it.
 */
export function useDialogWrites<Subject, Values>({
  keyOf = () => '',
  reportFailure,
  doneText,
}: DialogWriteOptions<Subject>) {
  const [shown, setShown] = useState<Opening<Subject, Values> | null>(null);
  const [notice, setNotice] = useState('');
  // Answers arrive in callbacks made long before; they compare against the opening shown now.
  const shownId = useRef<number | null>(null);
  const lastId = useRef(0);
  const kept = useRef(new Map<string, KeptDraft<Values>>());

  const open = useCallback(
    (subject: Subject) => {
      lastId.current += 1;
      const key = keyOf(subject);
      const draft = kept.current.get(key);
      kept.current.delete(key);
      shownId.current = lastId.current;
      setShown({ id: lastId.current, subject, kept: draft });
    },
    [keyOf],
  );

  const close = useCallback(() => {
    shownId.current = null;
    setShown(null);
  }, []);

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
  ): Promise<void> {
    let answer: Answer;
    try {
      answer = await write();
    } catch (error) {
      reportFailure(errorText(error));
      if (shownId.current === opening.id) throw error;
      kept.current.set(keyOf(opening.subject), { values, error: errorText(error) });
      return;
    }
    // What an older opening of the subject kept after failing is no longer what the server holds.
    kept.current.delete(keyOf(opening.subject));
    const stillShown = shownId.current === opening.id;
    const after = answered?.(answer, stillShown) ?? 'close';
    if (!stillShown) setNotice(doneText);
    else if (after === 'close') close();
  }

  /** For a write that reports nothing (a departure): whether its opening is still the one shown. */
  const isShown = (opening: Opening<Subject, Values>) => shownId.current === opening.id;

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
