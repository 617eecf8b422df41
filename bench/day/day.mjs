// A working day, compressed. People leave the window open all day, so nothing in it may grow
// without bound. The shell's automation build (the real program, driven through WebKitWebDriver so
// the walk can click through the page) is signed in on the demo server in test mode; another
// member posts into the conversation the chat screen opens on, 10 messages a second, keeping the
// newest 600 readable; the page's polls run 5× as often as they do for people; and each minute the
// walk opens every screen of the sidebar and comes back to the chat, where it stays for the rest of
// the minute. The PSS of the program's whole process tree is read at the start of every minute.
//
// "No message missed" is checked from both ends: the server counts what it posted, the page the
// distinct messages its message list held (the items the list was drawn from; only the rows in view
// exist in the page). For context the page also counts what its reads brought and the events its
// stream delivered. The counting is laid over the page from outside (nothing in the product
// counts), in fixed-size tables, so it does not grow with the day itself.
//
// The tree is also read every 10 s: the web process's memory rises and falls by 100 MiB and more
// as its collector and allocator take turns, so a single reading a minute says little. The growth
// compares the median of the readings in the last 5 minutes with the median of those in the 5
// minutes after minute 5 (the first minutes load every screen once).
//
// DAY_MINUTES=N shortens the run; the growth then compares its second and last fifths.
/* global window, document, MutationObserver -- inPage's functions run in the page */
import { readdirSync, readlinkSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

import { CEO, PASSWORD } from '../../e2e/browser/harness.mjs';
import { startDevserver, waitForShellPort } from '../../e2e/desktop/devserver.mjs';
import { driverSession, program, waitFor } from '../../shell/tests/integration/desktop.mjs';
import { openScreen, sidebarEntries } from '../lib/page.mjs';
import { treeProcessesMiB, treePssMiB } from '../lib/processes.mjs';

const run = promisify(execFile);

const MINUTES = Number(process.env.DAY_MINUTES ?? 30);
const WINDOW_MINUTES = MINUTES >= 15 ? 5 : Math.max(1, Math.floor(MINUTES / 5));
const BASE_MINUTE = MINUTES >= 15 ? 5 : WINDOW_MINUTES;
const READING_MS = 10_000;
const MESSAGES_PER_SECOND = 10;
const KEPT_MESSAGES = 600;
const POLL_SCALE = 5;
const GROWTH_GOAL_MIB = 10;
const CONVERSATION = 'general';
const SENDER = 'gaeun.yoon@tarnwick.kr';
const CHAT = '사내 채팅';
const APP_ID = 'com.tarnwick.hq';
const SHELL = program('tarnwick-hq-automation');
// For taking the day apart: DAY_EVENTS=0 posts no chat traffic, DAY_WALK=0 stays on the chat.
const EVENTS = process.env.DAY_EVENTS !== '0';
const WALK = process.env.DAY_WALK !== '0';
// DAY_LIVE=0 takes the live region off the message list, so nothing is announced.
const LIVE = process.env.DAY_LIVE !== '0';

const signedIn = `return document.querySelector('nav[aria-label="주 메뉴"]') !== null;`;

/**
 * Laid into the page before sign-in: polls of 5 s and more run `scale` times as often; the traffic's
 * messages are counted as the chat's message list holds them and as the page's reads of a
 * conversation bring them; the page's fetch counts the message events of every stream. Runs in the
 * page; self-contained.
 */
function instrument({ scale, live }) {
  if (window.__day) return;
  const table = () => new Uint8Array(1 << 20);
  const day = { shown: table(), read: table(), shownCount: 0, readCount: 0, reads: 0, events: 0 };
  window.__day = day;
  const interval = window.setInterval.bind(window);
  window.setInterval = (callback, ms, ...rest) =>
    interval(callback, typeof ms === 'number' && ms >= 5000 ? ms / scale : ms, ...rest);
  const mark = (text, seen, count) => {
    for (const found of text.matchAll(/업무 메시지 #(\d+)/g)) {
      const number = Number(found[1]);
      if (number >= seen.length || seen[number]) continue;
      seen[number] = 1;
      day[count] += 1;
    }
  };
  // The message list's own items, read from the component that draws them whenever the page
  // changes: what the screen held, whether or not a row of it was scrolled into view.
  const listItems = () => {
    const area = document.querySelector('.chat-messages');
    const key = area && Object.keys(area).find((name) => name.startsWith('__reactFiber$'));
    for (let fiber = key ? area[key] : null; fiber; fiber = fiber.return) {
      const items = fiber.memoizedProps?.items;
      if (Array.isArray(items)) return items;
    }
    return [];
  };
  let pending = false;
  new MutationObserver(() => {
    if (!live) document.querySelector('.chat-messages[aria-live]')?.removeAttribute('aria-live');
    if (pending) return;
    pending = true;
    queueMicrotask(() => {
      pending = false;
      for (const item of listItems()) mark(item.body ?? '', day.shown, 'shownCount');
    });
  }).observe(document.body, { childList: true, subtree: true });
  const countEvents = (body) => {
    const decoder = new TextDecoder();
    let rest = '';
    return body.pipeThrough(
      new TransformStream({
        transform(chunk, controller) {
          rest += decoder.decode(chunk, { stream: true });
          const frames = rest.split('\n\n');
          rest = frames.pop() ?? '';
          for (const frame of frames) if (frame.includes('"type":"message"')) day.events += 1;
          controller.enqueue(chunk);
        },
      }),
    );
  };
  const fetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const response = await fetch(input, init);
    const url = String(input instanceof Request ? input.url : input);
    if (/\/channels\/[^/]+\/messages\?/.test(url) && response.ok) {
      day.reads += 1;
      void response
        .clone()
        .text()
        .then(
          (text) => mark(text, day.read, 'readCount'),
          () => {},
        );
    } else if (url.endsWith('/api/v1/events') && response.ok && response.body) {
      return new Response(countEvents(response.body), {
        status: response.status,
        statusText: response.statusText,
        headers: response.headers,
      });
    }
    return response;
  };
}

/** The page's counts, and the traffic numbers up to `sent` its message list never held. */
function pageCounts(sent) {
  const day = window.__day;
  if (!day) return null;
  const missing = [];
  let newest = 0;
  for (let number = 1; number <= sent; number += 1)
    if (!day.shown[number]) missing.push(number);
    else newest = number;
  return {
    shown: day.shownCount,
    newest,
    read: day.readCount,
    reads: day.reads,
    events: day.events,
    missing,
  };
}

/** A page function run through the driver: the function's source and its one argument. */
function inPage(session, fn, arg = null) {
  return session
    .executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve((${fn})(arguments[0])).then(
         (value) => done({ value }), (error) => done({ error: String(error) }));`,
      [arg],
    )
    .then((answer) => {
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    });
}

function programPid() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === SHELL) return Number(entry);
    } catch {
      // not ours to read, or ended
    }
  }
  return null;
}

async function main() {
  await waitForShellPort();
  const server = await startDevserver();
  const work = mkdtempSync(join(tmpdir(), 'tarnwick-day-'));
  await run('secret-tool', ['clear', 'service', APP_ID, 'account', 'refresh-token']).catch(
    () => {},
  );
  const session = await driverSession(SHELL, [], { XDG_DATA_HOME: work });
  const samples = [];
  try {
    const pid = await waitFor(() => programPid(), { what: 'the program' });
    await waitFor(() => session.execute(`return !!document.querySelector('.login-card form');`), {
      what: 'the sign-in screen',
    });
    await inPage(session, instrument, { scale: POLL_SCALE, live: LIVE });
    const otp = (await server.request('GET', `/__test__/otp?email=${CEO.email}`)).json.code;
    await session.type('.login-card input[name="email"]', CEO.email);
    await session.type('.login-card input[name="password"]', PASSWORD);
    await session.type('.login-card input[name="otp"]', otp);
    await session.click('.login-card button[type="submit"]');
    await waitFor(() => session.execute(signedIn), { what: 'the signed-in frame' });
    const screens = await inPage(session, sidebarEntries);
    if (!screens.includes(CHAT)) throw new Error(`no chat in the sidebar: ${screens.join(', ')}`);
    await inPage(session, openScreen, { name: CHAT });

    const started = !EVENTS
      ? { status: 200 }
      : await server.request('POST', '/__test__/chat-traffic', {
          channel_id: CONVERSATION,
          from_email: SENDER,
          per_second: MESSAGES_PER_SECOND,
          keep: KEPT_MESSAGES,
        });
    if (started.status !== 200) throw new Error(`traffic refused: ${JSON.stringify(started.json)}`);
    const start = Date.now();
    const readings = [];
    const reader = setInterval(() => {
      const processes = treeProcessesMiB(pid);
      const pss = processes.reduce((sum, found) => sum + found.pss, 0);
      readings.push({ at: (Date.now() - start) / 60_000, pss, processes });
    }, READING_MS);
    for (let minute = 0; minute <= MINUTES; minute += 1) {
      await sleep(Math.max(0, start + minute * 60_000 - Date.now()));
      const pss = treePssMiB(pid);
      const { sent } = (await server.request('GET', '/__test__/chat-traffic')).json;
      const counts = await inPage(session, pageCounts, sent);
      if (!counts) throw new Error('the page was loaded again: its counters are gone');
      samples.push({ minute, pss });
      process.stderr.write(
        `minute ${minute}: ${pss.toFixed(1)} MiB; sent ${sent}, listed ${counts.shown} ` +
          `(${sent - counts.newest} behind), ` +
          `read ${counts.read} in ${counts.reads} reads, stream events ${counts.events}\n`,
      );
      if (minute === MINUTES || !WALK) {
        if (minute === MINUTES) break;
        continue;
      }
      // The walk: every other screen, then back to the chat.
      for (const name of screens.filter((entry) => entry !== CHAT))
        await inPage(session, openScreen, { name });
      await inPage(session, openScreen, { name: CHAT });
    }

    clearInterval(reader);
    // DAY_READINGS=file keeps every reading, each process's own, for a closer look.
    if (process.env.DAY_READINGS) writeFileSync(process.env.DAY_READINGS, JSON.stringify(readings));
    await server.request('POST', '/__test__/chat-traffic', {
      channel_id: CONVERSATION,
      from_email: SENDER,
      per_second: 0,
    });
    const { sent } = (await server.request('GET', '/__test__/chat-traffic')).json;
    // The last messages arrive with the next read: an event's or, at the latest, the shortened
    // 10-second re-read.
    let counts;
    const settle = Date.now() + 15_000;
    do {
      await sleep(1000);
      counts = await inPage(session, pageCounts, sent);
    } while (counts.missing.length > 0 && Date.now() < settle);

    const level = (from, to) => {
      const values = readings
        .filter((reading) => reading.at >= from && reading.at < to)
        .map((reading) => reading.pss)
        .sort((a, b) => a - b);
      return values[Math.floor((values.length - 1) / 2)] ?? NaN;
    };
    const before = level(BASE_MINUTE, BASE_MINUTE + WINDOW_MINUTES);
    const after = level(MINUTES - WINDOW_MINUTES, MINUTES);
    console.log(
      `${MINUTES} minutes; ${MESSAGES_PER_SECOND} chat messages a second (the newest ` +
        `${KEPT_MESSAGES} readable); polls ${POLL_SCALE}× as often; every screen each minute`,
    );
    console.log(`screens walked: ${screens.join(', ')}`);
    console.log('');
    console.log(`PSS of the shell's process tree, MiB, by minute:`);
    console.log(samples.map((sample) => `${sample.minute}: ${sample.pss.toFixed(1)}`).join('  '));
    console.log('');
    console.log(
      `medians of the readings every ${READING_MS / 1000} s: minutes ${BASE_MINUTE}–` +
        `${BASE_MINUTE + WINDOW_MINUTES} ${before.toFixed(1)} MiB, minutes ` +
        `${MINUTES - WINDOW_MINUTES}–${MINUTES} ${after.toFixed(1)} MiB (lowest to highest reading ` +
        `after minute ${BASE_MINUTE}: ${Math.min(...readings.filter((r) => r.at >= BASE_MINUTE).map((r) => r.pss)).toFixed(0)}–` +
        `${Math.max(...readings.filter((r) => r.at >= BASE_MINUTE).map((r) => r.pss)).toFixed(0)} MiB)`,
    );
    console.log(
      `${`growth after minute ${BASE_MINUTE}, to minute ${MINUTES}`.padEnd(44)} ${(after - before).toFixed(1).padStart(6)} MiB` +
        `  (goal ≤ ${GROWTH_GOAL_MIB} MiB)`,
    );
    // What the tree's figure is made of: each process's anonymous memory (its own, not shared
    // with other programs), its medians and its least-squares slope after the base minute.
    const slope = (points) => {
      const n = points.length;
      const mx = points.reduce((sum, [x]) => sum + x, 0) / n;
      const my = points.reduce((sum, [, y]) => sum + y, 0) / n;
      const sxy = points.reduce((sum, [x, y]) => sum + (x - mx) * (y - my), 0);
      const sxx = points.reduce((sum, [x]) => sum + (x - mx) ** 2, 0);
      return sxx > 0 ? sxy / sxx : NaN;
    };
    const names = [...new Set(readings.flatMap((r) => r.processes.map((found) => found.name)))];
    const median = (values) => values.sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
    const late = readings.filter((reading) => reading.at >= BASE_MINUTE);
    console.log(
      `${'tree PSS slope after minute ' + BASE_MINUTE}`.padEnd(44) +
        ` ${slope(late.map((r) => [r.at, r.pss]))
          .toFixed(2)
          .padStart(6)} MiB a minute`,
    );
    for (const name of names) {
      const anon = (reading) =>
        reading.processes
          .filter((found) => found.name === name)
          .reduce((sum, found) => sum + found.anon, 0);
      const between = (from, to) =>
        median(late.filter((r) => r.at >= from && r.at < to).map(anon)) ?? NaN;
      console.log(
        `  ${name.padEnd(20)} anonymous ${between(BASE_MINUTE, BASE_MINUTE + WINDOW_MINUTES).toFixed(1)} → ` +
          `${between(MINUTES - WINDOW_MINUTES, MINUTES).toFixed(1)} MiB, ` +
          `slope ${slope(late.map((r) => [r.at, anon(r)])).toFixed(2)} MiB a minute`,
      );
    }
    console.log(
      `${`chat messages missed by the page, of ${sent}`.padEnd(44)} ${String(counts.missing.length).padStart(6)}` +
        `  (goal 0)`,
    );
    console.log(
      `  listed ${counts.shown}; brought by the page's ${counts.reads} reads ${counts.read}; ` +
        `message events on its stream ${counts.events} (open only while the chat screen is)`,
    );
    if (counts.missing.length > 0)
      console.log(
        `  missed: ${counts.missing.slice(0, 20).join(', ')}${counts.missing.length > 20 ? ', …' : ''}`,
      );
  } finally {
    await session.close();
    await server.stop();
    await run('secret-tool', ['clear', 'service', APP_ID, 'account', 'refresh-token']).catch(
      () => {},
    );
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
