import { useRef, useState } from 'react';

/**
 * An uncontrolled form preset with what the server stores (`stored` names that content). It is
 * built afresh when the stored content changes, unless it holds typing the server has not taken:
 * that stays in the form, which is then marked as behind the stored content. A save whose answer
 * lands with no typing after its press lets the form follow the server again; a failed save keeps
 * everything.
 */
export function useStoredForm(stored: string) {
  const typed = useRef(0);
  const [unsaved, setUnsaved] = useState(false);
  const [shown, setShown] = useState(stored);
  if (!unsaved && shown !== stored) setShown(stored);

  const onChange = () => {
    typed.current += 1;
    setUnsaved(true);
  };

  /** The save as an action: once the server took it, the form follows the server if untouched since. */
  const saving = (write: () => Promise<unknown>) => async () => {
    const pressedAt = typed.current;
    await write();
    if (typed.current === pressedAt) setUnsaved(false);
  };

  return { key: shown, behind: shown !== stored, onChange, saving };
}
