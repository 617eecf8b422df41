// Screen switch: for each sidebar entry, the time from the click to the frame that shows the
// screen with its data (the test-mode server answers at once), in WebKit painting as the shell
// does and in Chromium's app mode, the two taking turns round by round. Then, on every screen left
// alone, the CPU the program's whole process tree uses: a screen that changes nothing should
// draw nothing. Runs inside scripts/with-desktop-session: see ./run.
//
// ROUNDS=N timed rounds (default 5; 0 measures idle only), SCREENS=홈,메일 only those entries
// (each still reached from the entry before it in the sidebar), IDLE_SECONDS=N seconds of idle
// readings from 1 s after the switch (default 7), PAGE_STYLE=css added to the page after sign-in,
// to compare a style change in the same run.
import { setTimeout as sleep } from 'node:timers/promises';

import { CEO, startDevserver } from '../../e2e/browser/harness.mjs';
import { addStyle, openScreen, sidebarEntries } from '../lib/page.mjs';
import { openPrograms, signInProgram, spread } from '../lib/programs.mjs';
import { cpuMs } from '../lib/processes.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 5);
// Idle is measured second by second from 1 s after the switch: what the switch itself draws (the
// screen, its data) is done within the first second, anything later is drawn for nothing a
// person did. WebKit's overlay scrollbar holds for 2 s and fades for 3 more, so the window reaches
// past 5 s to show when each screen falls quiet.
const IDLE_FROM_MS = 1000;
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS ?? 7);
const RAISE_SETTLE_MS = 6500;
const CHOSEN = process.env.SCREENS?.split(',').map((name) => name.trim());

/** The CPU `program`'s tree uses in each second of the idle window after switching to `entry`. */
async function idleAfter(program, entry) {
  await program.evaluate(openScreen, { name: entry });
  await sleep(IDLE_FROM_MS);
  const seconds = [];
  for (let second = 0; second < IDLE_SECONDS; second++) {
    const before = cpuMs(program.pid);
    await sleep(1000);
    seconds.push(cpuMs(program.pid) - before);
  }
  return seconds;
}

const server = await startDevserver();
const programs = [];
try {
  programs.push(...(await openPrograms(server)));
  for (const program of programs) {
    await program.raise();
    await signInProgram(program, server, CEO);
    if (process.env.PAGE_STYLE) await program.evaluate(addStyle, { css: process.env.PAGE_STYLE });
  }
  const entries = await programs[0].evaluate(sidebarEntries);
  for (const name of CHOSEN ?? []) if (!entries.includes(name)) throw new Error(`no entry ${name}`);
  // The walk starts one entry on, so every click changes the screen; a chosen entry is reached from
  // the one before it in the sidebar, as in the full walk.
  const measured = CHOSEN ? entries.filter((entry) => CHOSEN.includes(entry)) : entries;
  const walk = [...measured.filter((entry) => entry !== entries[0]), ...measured.slice(0, 1)];
  const before = (entry) => entries[(entries.indexOf(entry) + entries.length - 1) % entries.length];
  // Each program's screen: every program starts on the first entry, home, after signing in.
  const showing = new Map(programs.map((program) => [program, entries[0]]));
  /** Walks `program` to every measured entry, calling `step(entry, measure)` for each switch. */
  const walkThrough = async (program, step) => {
    for (const entry of walk) {
      if (showing.get(program) !== before(entry)) await step(before(entry), false);
      await step(entry, true);
      showing.set(program, entry);
    }
  };
  const perScreen = () =>
    Object.fromEntries(
      programs.map((program) => [program.name, Object.fromEntries(entries.map((e) => [e, []]))]),
    );
  const times = perScreen();
  // Of each switch, the milliseconds a request (the screen's script, its data) was under way.
  const waits = perScreen();
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? programs : [...programs].reverse();
    for (const program of order) {
      await program.raise();
      await walkThrough(program, async (entry, measure) => {
        const { ms, requestsMs } = await program.evaluate(openScreen, { name: entry, parts: true });
        if (measure) {
          times[program.name][entry].push(ms);
          waits[program.name][entry].push(requestsMs);
        }
        await sleep(300);
      });
      process.stderr.write(`round ${round + 1}: ${program.name} done\n`);
    }
  }

  const idle = Object.fromEntries(programs.map((program) => [program.name, {}]));
  for (const program of programs) {
    await program.raise();
    // Raising the window shows WebKit's overlay scrollbar as for a pointer coming in (1 s in, 2 s
    // shown, 3 s out): that is not the switch's doing, so it is over before the first one.
    await sleep(RAISE_SETTLE_MS);
    await walkThrough(program, async (entry, measure) => {
      const seconds = await idleAfter(program, entry);
      if (measure) idle[program.name][entry] = seconds;
    });
  }

  const names = programs.map((program) => program.name);
  const [webkit, browser] = names;
  const mean = (values) => values.reduce((sum, each) => sum + each, 0) / values.length;
  if (ROUNDS > 0) {
    console.log(
      `rounds: ${ROUNDS}, the programs taking turns; median ms from click to drawn screen, and in`,
    );
    console.log('brackets the part of it with a request under way (script or data)');
    console.log(
      `${'screen'.padEnd(14)} ${names.map((name) => name.padStart(15)).join(' ')}   ratio`,
    );
    let worstRatio = 0;
    let worstTime = 0;
    for (const entry of measured) {
      const medians = names.map((name) => spread(times[name][entry]).median);
      const waited = names.map((name) => spread(waits[name][entry]).median);
      worstTime = Math.max(worstTime, medians[0]);
      const ratio = browser ? medians[0] / medians[1] : NaN;
      if (browser) worstRatio = Math.max(worstRatio, ratio);
      console.log(
        `${entry.padEnd(14)} ${medians.map((m, at) => `${m.toFixed(0)} (${waited[at].toFixed(0)})`.padStart(15)).join(' ')}   ${browser ? `${ratio.toFixed(2)}×` : ''}`,
      );
    }
    console.log('');
    console.log(
      `screen switch, slowest screen in WebKit: ${worstTime.toFixed(0)} ms (goal ≤ 100 ms)`,
    );
    if (browser)
      console.log(
        `screen switch, ${webkit} / ${browser}, worst screen: ${worstRatio.toFixed(2)}× (goal ≤ 1.00×)`,
      );
    console.log('');
  }
  const last = 1 + IDLE_SECONDS;
  console.log(`idle CPU ms in each second from 1 s to ${last} s after the switch (mean)`);
  for (const name of names) {
    console.log(name);
    for (const entry of measured) {
      const seconds = idle[name][entry];
      console.log(
        `  ${entry.padEnd(12)} ${seconds.map((ms) => ms.toFixed(0).padStart(4)).join(' ')}   (${mean(seconds).toFixed(0)})`,
      );
    }
  }
  const worst = (name, from) =>
    Math.max(...measured.map((entry) => mean(idle[name][entry].slice(from))));
  console.log('');
  console.log(
    `idle screens 1–${last} s after a switch, WebKit's busiest: ${worst(webkit, 0).toFixed(0)} ms of CPU a second (goal: no frame drawn, ≈ 0); from 2 s: ${worst(webkit, 1).toFixed(0)}`,
  );
} finally {
  for (const program of programs) await program.close().catch(() => {});
  await server.stop();
}
