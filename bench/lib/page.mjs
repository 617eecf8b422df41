// Measuring functions that run inside the page, in Chromium through Playwright's page.evaluate and
// in WebKit through bench/lib/webkit.mjs: each is self-contained (no closure over this module) and
// takes one JSON argument.
/* global document, requestAnimationFrame, HTMLInputElement -- these functions run in the page */

/** Fills the real sign-in form and submits it, as a person would; resolves once home is drawn. */
export async function signInInPage({ email, password, otp }) {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  let form = null;
  while (!(form = document.querySelector('.login-card form'))) await sleep(50);
  const setters = {
    INPUT: Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set,
  };
  for (const [name, value] of Object.entries({ email, password, otp })) {
    const field = form.elements.namedItem(name);
    setters.INPUT.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }
  form.requestSubmit();
  while (!document.querySelector('nav[aria-label="주 메뉴"]')) await sleep(50);
  return true;
}

/**
 * The milliseconds between `count` frames while `step(frame)` changes the page before each
 * (scrolling, typing), sorted; `selector` names the element `step` gets.
 */
export async function frameGaps({ count, action, selector, by }) {
  const element = selector ? document.querySelector(selector) : null;
  const valueSetter = (box) =>
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(box), 'value').set;
  const gaps = [];
  await new Promise((resolve) => requestAnimationFrame(resolve));
  let last = performance.now();
  for (let frame = 0; frame < count; frame += 1) {
    if (action === 'scroll') element.scrollTop += by;
    if (action === 'type') {
      valueSetter(element).call(element, `${element.value}가`);
      element.dispatchEvent(new Event('input', { bubbles: true }));
    }
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const now = performance.now();
    gaps.push(now - last);
    last = now;
  }
  return gaps.sort((a, b) => a - b);
}

/** The names of the sidebar's entries, in order. */
export function sidebarEntries() {
  return [...document.querySelectorAll('nav[aria-label="주 메뉴"] a')].map((link) =>
    link.textContent.trim(),
  );
}

/**
 * Clicks the sidebar entry `name` and answers the milliseconds until the frame that shows the
 * screen with its data: its own heading in place and nothing still loading. With `parts`, answers
 * `{ ms, requestsMs }`: also how much of that time a request was under way.
 */
export async function openScreen({ name, parts = false }) {
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const heading = () => document.querySelector('main h1')?.textContent ?? '';
  const loading = () =>
    [...document.querySelectorAll('[role="status"]')].some((element) =>
      /불러오는 중/.test(`${element.textContent} ${element.getAttribute('aria-label') ?? ''}`),
    );
  const link = [...document.querySelectorAll('nav[aria-label="주 메뉴"] a')].find(
    (candidate) => candidate.textContent.trim() === name,
  );
  if (!link) throw new Error(`no sidebar entry ${name}`);
  const before = heading();
  performance.clearResourceTimings();
  const start = performance.now();
  link.click();
  for (;;) {
    await nextFrame();
    if (link.getAttribute('aria-current') === 'page' && heading() !== before && !loading()) break;
    if (performance.now() - start > 20_000)
      throw new Error(
        `${name} was not drawn: heading "${heading()}", ${link.getAttribute('aria-current') ?? 'not current'}, ${loading() ? 'still loading' : 'loaded'}`,
      );
  }
  // The frame that showed it has been painted by the next callback.
  await nextFrame();
  const ms = performance.now() - start;
  if (!parts) return ms;
  // The part of the switch spent with a request (a screen's script or its data) under way: the
  // union of the requests' spans from their start to their last byte, so overlaps count once.
  const spans = performance
    .getEntriesByType('resource')
    .map((entry) => [entry.startTime, entry.responseEnd])
    .filter(([from]) => from >= start)
    .sort((a, b) => a[0] - b[0]);
  let requestsMs = 0;
  let reached = start;
  for (const [from, to] of spans) {
    const begin = Math.max(from, reached);
    if (to > begin) requestsMs += to - begin;
    reached = Math.max(reached, to);
  }
  return { ms, requestsMs };
}

/**
 * Clicks the first `selector` element whose text has `text`, and answers the milliseconds until
 * the frame that shows a `ready` element whose text has `readyText`.
 */
export async function clickAndWait({ selector, text = '', ready, readyText = '' }) {
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const find = (css, has) =>
    [...document.querySelectorAll(css)].find((element) => element.textContent.includes(has));
  // A screen's own lists may arrive after its heading: wait for the target, off the clock.
  const waitStart = performance.now();
  let target;
  while (!(target = find(selector, text))) {
    if (performance.now() - waitStart > 30_000)
      throw new Error(`nothing to click: ${selector} ${text}`);
    await nextFrame();
  }
  const start = performance.now();
  target.click();
  while (!find(ready, readyText)) {
    await nextFrame();
    if (performance.now() - start > 30_000) throw new Error(`${ready} ${readyText} never came`);
  }
  await nextFrame();
  return performance.now() - start;
}

/** Empties a text field the way typing would, so nothing typed for a measurement is kept. */
export function clearField({ selector }) {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set.call(field, '');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
}

/** Adds `css` to the page in a style element of its own, for trying a style change. */
export function addStyle({ css }) {
  const style = document.createElement('style');
  style.textContent = css;
  document.head.append(style);
  return true;
}
