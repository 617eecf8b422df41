/**
 * The page's one place where reports are spoken. It hangs off the document body, outside the app's
 * root, and is itself a live region: an open modal marks everything else hidden from assistive
 * technology, but leaves live regions alone, so a late notice behind a dialog is still heard.
 * Each report is a new line: a second identical notice is a change, and is announced again.
 */
export type Politeness = 'polite' | 'assertive';

const KEPT_LINES = 3;

function regionFor(politeness: Politeness): HTMLElement {
  const found = document.body.querySelector<HTMLElement>(`[data-live-region="${politeness}"]`);
  if (found) return found;
  const region = document.createElement('div');
  region.dataset.liveRegion = politeness;
  region.className = 'sr-only';
  region.setAttribute('aria-live', politeness);
  region.setAttribute('aria-atomic', 'false');
  region.setAttribute('aria-relevant', 'additions');
  document.body.append(region);
  return region;
}

export function announce(text: string, politeness: Politeness = 'polite'): void {
  if (!text) return;
  const region = regionFor(politeness);
  const line = document.createElement('p');
  line.textContent = text;
  region.append(line);
  while (region.childElementCount > KEPT_LINES) region.firstElementChild?.remove();
}
