import { useEffect, useMemo, useRef } from 'react';

/**
 * "This answer belongs to that opening", written once. An opening is whatever an answer must still
 * match when it lands: a dialog shown for a subject, the conversation open when a message was sent,
 * the employee chosen when their values were asked for, the typing present when a save was pressed.
 * `begin` starts a new one (and so retires the last), `end` retires the current one without a
 * successor, and an answer asks `isCurrent` with the opening it started under.
 */
export interface Openings {
  begin(): number;
  end(): void;
  isCurrent(opening: number): boolean;
  /** The current opening, or 0 when none is. */
  current(): number;
  /** False once the component that holds them is gone: its answers must go to the frame. */
  mounted(): boolean;
}

export function useOpenings(): Openings {
  const shown = useRef(0);
  const last = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return useMemo(
    () => ({
      begin() {
        last.current += 1;
        shown.current = last.current;
        return last.current;
      },
      end() {
        shown.current = 0;
      },
      isCurrent: (opening) => opening !== 0 && shown.current === opening,
      current: () => shown.current,
      mounted: () => alive.current,
    }),
    [],
  );
}

/** The route the page shows now, for a report that sends the person back to where a draft waits. */
export function currentRoute(): string {
  return window.location.hash.replace(/^#/, '').split('?')[0] || '/';
}
