import { useLayoutEffect } from 'react';

/**
 * WebKit shows an overlay scrollbar in full whenever one comes into being and repaints it for
 * every step of the three-second fade that follows. A switch to a screen taller than the window
 * made one: while the new screen waited for its data the page fitted the window, so its scrollbar
 * went away, and it came back when the data did. Through a switch the page's scrollbar is
 * therefore held in existence (`overflow-y: scroll` on the root) until the new screen overflows the
 * window, which then uses the scrollbar held for it, or, for a screen that stays short, until its
 * data has had time to come, when the scrollbar goes away, which starts no fade. Only through a
 * switch: on a page with nothing to scroll, a held scrollbar draws nothing but is still shown and
 * faded whenever the pointer moves over the page.
 *
 * Only where scrollbars are overlaid: classic scrollbars take room, and holding one would show an
 * empty track beside a screen that fits.
 */
const HELD = 'scrollbar-held';
const LONGEST_HOLD_MS = 2_000;

let overlaid: boolean | undefined;

function scrollbarsOverlaid(): boolean {
  if (overlaid === undefined) {
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;top:-99px;width:60px;height:30px;overflow-y:scroll';
    document.body.append(probe);
    // A probe that was not laid out (no width) says nothing: then nothing is held.
    overlaid = probe.offsetWidth > 0 && probe.offsetWidth === probe.clientWidth;
    probe.remove();
  }
  return overlaid;
}

/** Holds the page's scrollbar until the screen shown now has settled; returns the early release. */
export function holdScrollbarThroughSwitch(
  root: HTMLElement = document.documentElement,
): () => void {
  if (!scrollbarsOverlaid()) return () => undefined;
  root.classList.add(HELD);
  const release = () => {
    observer.disconnect();
    window.clearTimeout(timer);
    root.classList.remove(HELD);
  };
  const observer = new ResizeObserver(() => {
    if (root.scrollHeight > root.clientHeight) release();
  });
  observer.observe(document.body);
  const timer = window.setTimeout(release, LONGEST_HOLD_MS);
  return release;
}

/** Holds the page's scrollbar through every change of `screen`, the first one included. */
export function useScrollbarHeldThroughSwitch(screen: string): void {
  useLayoutEffect(() => holdScrollbarThroughSwitch(), [screen]);
}
