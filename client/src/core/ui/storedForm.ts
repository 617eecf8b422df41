import { useRef, useState } from 'react';

/** Which build of the form is shown, and the stored content it counts as holding. */
interface Build {
  count: number;
  basis: string;
}

/**
 * An uncontrolled form preset with what the server stores (`stored` names that content). It is
 * built afresh when the stored content changes, unless it holds typing the server has not taken:
 * that stays in the form, which is then behind the stored content. A save answered with no typing
 * after its press leaves the form as it is, which is what the server took, and lets the next
 * stored content in; a failed save keeps everything.
 */
export function useStoredForm(stored: string) {
  const typed = useRef(0);
  const [unsaved, setUnsaved] = useState(false);
  const [build, setBuild] = useState<Build>({ count: 0, basis: stored });
  if (!unsaved && build.basis !== stored) setBuild({ count: build.count + 1, basis: stored });

  const onChange = () => {
    typed.current += 1;
    setUnsaved(true);
  };

  /**
   * The save as an action. Its answer comes before the page has read the stored content again, so
   * the form keeps what it sent until then instead of going back to the older content.
   */
  const saving = (write: () => Promise<unknown>) => {
    const pressedOn = stored;
    const pressedAt = typed.current;
    return async () => {
      await write();
      if (typed.current !== pressedAt) return;
      setUnsaved(false);
      setBuild((shown) => ({ ...shown, basis: pressedOn }));
    };
  };

  return { key: build.count, behind: build.basis !== stored, onChange, saving };
}
