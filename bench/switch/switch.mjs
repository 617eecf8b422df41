// Screen switch: for each sidebar entry, the time from the click to the frame that shows the
// screen with its data (the test-mode server answers at once), in WebKit painting as the shell
// does and in Chromium's app mode, the two taking turns round by round. Then, on every screen left
// alone, the CPU the program's whole process tree uses: a screen that changes nothing should
// draw nothing. Runs inside scripts/with-desktop-session: see ./run.
import { setTimeout as sleep } from 'node:timers/promises';

import { CEO, startDevserver } from '../../e2e/browser/harness.mjs';
import { openScreen, sidebarEntries } from '../lib/page.mjs';
import { openPrograms, signInProgram, spread } from '../lib/programs.mjs';
import { cpuMs } from '../lib/processes.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 5);
// Idle is measured second by second from 1 s to 5 s after the switch: what the switch itself
// draws (the screen, its data) is done within the first second, anything later is drawn for
// nothing a person did.
const IDLE_FROM_MS = 1000;
const IDLE_SECONDS = 4;

const server = await startDevserver();
const programs = [];
try {
  programs.push(...(await openPrograms(server)));
  for (const program of programs) {
    await program.raise();
    await signInProgram(program, server, CEO);
  }
  const entries = await programs[0].evaluate(sidebarEntries);
  // The walk starts one entry on, so every click changes the screen.
  const walk = [...entries.slice(1), entries[0]];
  const times = Object.fromEntries(
    programs.map((program) => [program.name, Object.fromEntries(entries.map((e) => [e, []]))]),
  );
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? programs : [...programs].reverse();
    for (const program of order) {
      await program.raise();
      for (const entry of walk) {
        times[program.name][entry].push(await program.evaluate(openScreen, { name: entry }));
        await sleep(300);
      }
      process.stderr.write(`round ${round + 1}: ${program.name} done\n`);
    }
  }

  const idle = Object.fromEntries(programs.map((program) => [program.name, {}]));
  for (const program of programs) {
    await program.raise();
    for (const entry of walk) {
      await program.evaluate(openScreen, { name: entry });
      await sleep(IDLE_FROM_MS);
      const seconds = [];
      for (let second = 0; second < IDLE_SECONDS; second++) {
        const before = cpuMs(program.pid);
        await sleep(1000);
        seconds.push(cpuMs(program.pid) - before);
      }
      idle[program.name][entry] = {
        mean: seconds.reduce((sum, each) => sum + each, 0) / IDLE_SECONDS,
        busiest: Math.max(...seconds),
      };
    }
  }

  const [webkit, browser] = programs.map((program) => program.name);
  console.log(`rounds: ${ROUNDS}, the programs taking turns; median ms from click to drawn screen`);
  console.log(
    `${'screen'.padEnd(14)} ${webkit.padStart(8)} ${browser.padStart(9)}   ratio   idle CPU ms/s 1–5 s after, mean (busiest second): ${webkit} / ${browser}`,
  );
  let worstRatio = 0;
  let worstTime = 0;
  let worstIdle = 0;
  for (const entry of entries) {
    const shell = spread(times[webkit][entry]).median;
    const other = spread(times[browser][entry]).median;
    worstRatio = Math.max(worstRatio, shell / other);
    worstTime = Math.max(worstTime, shell);
    worstIdle = Math.max(worstIdle, idle[webkit][entry].mean);
    const idleText = (figures) => `${figures.mean.toFixed(0)} (${figures.busiest.toFixed(0)})`;
    console.log(
      `${entry.padEnd(14)} ${shell.toFixed(0).padStart(8)} ${other.toFixed(0).padStart(9)}   ${(shell / other).toFixed(2)}×   ${idleText(idle[webkit][entry])} / ${idleText(idle[browser][entry])}`,
    );
  }
  console.log('');
  console.log(
    `screen switch, slowest screen in WebKit: ${worstTime.toFixed(0)} ms (goal ≤ 100 ms)`,
  );
  console.log(
    `screen switch, ${webkit} / ${browser}, worst screen: ${worstRatio.toFixed(2)}× (goal ≤ 1.00×)`,
  );
  console.log(
    `idle screens 1–5 s after a switch, WebKit's busiest: ${worstIdle.toFixed(0)} ms of CPU a second (goal: no frame drawn, ≈ 0)`,
  );
} finally {
  for (const program of programs) await program.close().catch(() => {});
  await server.stop();
}
