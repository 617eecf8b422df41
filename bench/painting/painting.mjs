// Painting: the same scroll back through a conversation of 5,000 messages with WebKit painting on
// the CPU without compositing (as the shell does where no GPU can be opened), painting tiles on
// the CPU and compositing them through GL, and taking its default GL path for both (Mesa's
// llvmpipe here), with the CPU each frame costs and the memory (PSS) of each whole process tree
// afterwards; the three take turns round by round. Runs inside scripts/with-desktop-session.
import { CEO, startDevserver } from '../../e2e/browser/harness.mjs';
import { clickAndWait, frameGaps, openScreen } from '../lib/page.mjs';
import { openPrograms, signInProgram, spread } from '../lib/programs.mjs';
import { cpuMs, treePssMiB } from '../lib/processes.mjs';
import { fillConversation } from '../lib/seed.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const MESSAGES = 5000;
const FRAMES = 150;

const server = await startDevserver();
const programs = [];
try {
  await fillConversation(server, MESSAGES);
  programs.push(...(await openPrograms(server, 'webkit,webkit-tiles,webkit-gl')));
  for (const program of programs) {
    await program.raise();
    await signInProgram(program, server, CEO);
    await program.evaluate(openScreen, { name: '사내 채팅' });
  }
  const samples = Object.fromEntries(
    programs.map((program) => [program.name, { gaps: [], cpu: [], pss: [] }]),
  );
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? programs : [...programs].reverse();
    for (const program of order) {
      await program.raise();
      // Away and back, so each round opens the conversation at its end.
      await program.evaluate(clickAndWait, {
        selector: '.chat-list button',
        text: '# 전체-공지',
        ready: '.chat-head h2',
        readyText: '# 전체-공지',
      });
      await program.evaluate(clickAndWait, {
        selector: '.chat-list button',
        text: '# 플랫폼-운영',
        ready: '.chat-message',
        readyText: `메시지 ${MESSAGES - 1} `,
      });
      const before = cpuMs(program.pid);
      const gaps = await program.evaluate(frameGaps, {
        count: FRAMES,
        action: 'scroll',
        selector: '.chat-messages',
        by: -400,
      });
      const sample = samples[program.name];
      sample.cpu.push((cpuMs(program.pid) - before) / FRAMES);
      sample.gaps.push(...gaps);
      sample.pss.push(treePssMiB(program.pid));
      process.stderr.write(`round ${round + 1}: ${program.name} done\n`);
    }
  }
  console.log(`rounds: ${ROUNDS}, the programs taking turns; ${FRAMES} frames of scrolling each`);
  for (const [name, sample] of Object.entries(samples)) {
    const { median, p95 } = spread(sample.gaps);
    console.log(
      `${name.padEnd(10)} ${median.toFixed(1)} ms between frames (median), ${p95.toFixed(1)} ms (95th percentile), ` +
        `${spread(sample.cpu).median.toFixed(1)} ms of CPU a frame, ${spread(sample.pss).median.toFixed(1)} MiB (whole tree)`,
    );
  }
  // The first program paints as the shell does here: each other way beside it, as a ratio.
  const [shell, ...others] = Object.entries(samples);
  const cpuOf = (sample) => spread(sample.cpu).median;
  const pssOf = (sample) => spread(sample.pss).median;
  for (const [name, sample] of others) {
    console.log(
      `painting as the shell does / ${name}: ${(cpuOf(shell[1]) / cpuOf(sample)).toFixed(2)}× the CPU a frame (goal ≤ 1.00×)`,
    );
    console.log(
      `painting as the shell does / ${name}: ${(pssOf(shell[1]) / pssOf(sample)).toFixed(2)}× the memory (goal ≤ 1.00×)`,
    );
  }
} finally {
  for (const program of programs) await program.close().catch(() => {});
  await server.stop();
}
