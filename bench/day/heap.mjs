// What grows, when bench/day's figures grow: the same day in Chromium (Playwright, headless), where
// the JavaScript heap can be read. Signs in on a test-mode devserver of its own, starts the same
// chat traffic, walks every screen each minute, and prints the heap after a collection each
// minute; at the end, the kinds of object whose count grew most between the first sampled minute
// and the last. DAY_MINUTES (default 6). Not in bench/run-all: it is a tool for finding a cause.
/* global window, document -- the init script and evaluate run in the page */
import { chromium } from 'playwright-core';

import { CEO, openPage, signIn, startDevserver } from '../../e2e/browser/harness.mjs';
import { openScreen, sidebarEntries } from '../lib/page.mjs';

const MINUTES = Number(process.env.DAY_MINUTES ?? 6);
const CHAT = '사내 채팅';
const SENDER = 'gaeun.yoon@tarnwick.kr';

/** Object counts and sizes by constructor name, from a heap snapshot taken through `cdp`. */
async function census(cdp) {
  const chunks = [];
  const collect = ({ chunk }) => chunks.push(chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', collect);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', collect);
  const snapshot = JSON.parse(chunks.join(''));
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[0];
  const width = fields.length;
  const at = (name) => fields.indexOf(name);
  const byName = new Map();
  const { nodes, strings } = snapshot;
  for (let index = 0; index < nodes.length; index += width) {
    const key = `${types[nodes[index + at('type')]]} ${strings[nodes[index + at('name')]]}`.slice(
      0,
      90,
    );
    const entry = byName.get(key) ?? { count: 0, size: 0 };
    entry.count += 1;
    entry.size += nodes[index + at('self_size')];
    byName.set(key, entry);
  }
  return byName;
}

const server = await startDevserver();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
try {
  const { page, context } = await openPage(browser, server);
  // The same polls, shortened as in bench/day.
  await page.addInitScript(() => {
    const interval = window.setInterval.bind(window);
    window.setInterval = (callback, ms, ...rest) =>
      interval(callback, typeof ms === 'number' && ms >= 5000 ? ms / 5 : ms, ...rest);
  });
  await page.reload();
  await signIn(page, CEO);
  const cdp = await context.newCDPSession(page);
  const screens = await page.evaluate(sidebarEntries);
  await page.evaluate(openScreen, { name: CHAT });
  await server.api('POST', '/__test__/chat-traffic', {
    channel_id: 'general',
    from_email: SENDER,
    per_second: 10,
    keep: 600,
  });
  const start = Date.now();
  let first = null;
  let last = null;
  for (let minute = 0; minute <= MINUTES; minute += 1) {
    await new Promise((resolve) =>
      setTimeout(resolve, Math.max(0, start + minute * 60_000 - Date.now())),
    );
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
    console.log(`minute ${minute}: heap ${(usedSize / 2 ** 20).toFixed(1)} MiB, ${nodes} elements`);
    if (minute === 1) first = await census(cdp);
    if (minute === MINUTES) {
      last = await census(cdp);
      break;
    }
    for (const name of screens.filter((entry) => entry !== CHAT))
      await page.evaluate(openScreen, { name });
    await page.evaluate(openScreen, { name: CHAT });
  }
  const grown = [...last]
    .map(([name, now]) => {
      const then = first.get(name) ?? { count: 0, size: 0 };
      return { name, count: now.count - then.count, size: now.size - then.size };
    })
    .sort((a, b) => b.size - a.size)
    .slice(0, 25);
  console.log(`\ngrown from minute 1 to ${MINUTES}, by self size:`);
  for (const { name, count, size } of grown)
    console.log(
      `${(size / 1024).toFixed(0).padStart(8)} KiB ${String(count).padStart(7)}  ${name}`,
    );
} finally {
  await server.api('POST', '/__test__/chat-traffic', {
    channel_id: 'general',
    from_email: SENDER,
    per_second: 0,
  });
  await browser.close();
  await server.stop();
}
