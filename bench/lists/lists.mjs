// Big lists: a conversation of 5,000 messages and a mail folder of 5,000, in WebKit painting as
// the shell does and in Chromium's app mode, the two taking turns round by round: the time to open
// each, the milliseconds between frames while scrolling through it (median and 95th percentile),
// and the time from a keystroke to its frame in the chat composer, the conversation search, the
// mail composer and the main text field of every other screen that has one. The CPU time the
// program's whole process tree spends on a scrolling frame says what a frame costs whatever else
// the machine is doing. Runs inside scripts/with-desktop-session: see ./run.
/* global document -- the callbacks given to evaluate run in the page */
import { CEO, startDevserver } from '../../e2e/browser/harness.mjs';
import { clearField, clickAndWait, frameGaps, openScreen } from '../lib/page.mjs';
import { openPrograms, signInProgram, spread } from '../lib/programs.mjs';
import { cpuMs } from '../lib/processes.mjs';
import { fillConversation } from '../lib/seed.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const MESSAGES = 5000;
const SCROLL_FRAMES = 150;
const KEYSTROKES = 30;
/** `ONLY=composer|search` measures only the figures whose names match (a regular expression). */
const ONLY = new RegExp(process.env.ONLY ?? '', 'i');
const wanted = (...names) => names.some((name) => ONLY.test(name));

/**
 * The main text field of every other screen that has one, and how to reach it from the sidebar:
 * `link` or `button` is clicked first where the field is one step further (a dialog, a page).
 */
const SCREEN_FIELDS = [
  { name: 'documents: keystroke, search', screen: '문서', field: 'input[aria-label="문서 검색"]' },
  {
    name: 'tasks: keystroke, new task',
    screen: '업무',
    button: '새 업무',
    field: '[role="dialog"] input',
  },
  {
    name: 'team: keystroke, invitation',
    screen: '팀',
    button: '팀원 초대',
    field: '[role="dialog"] input',
  },
  {
    name: 'signatures: keystroke, profile',
    screen: '설정',
    link: '서명 관리',
    field: '.signature-choices input',
  },
];

/** Closes the open dialog through its own cancel button, so nothing typed is sent. */
function closeDialog() {
  const cancel = [...document.querySelectorAll('[role="dialog"] button')].find((button) =>
    /취소|닫기/.test(button.textContent + (button.getAttribute('aria-label') ?? '')),
  );
  cancel?.click();
  return true;
}

/**
 * Scrolls `list`'s `selector` by `by` pixels a frame: the times between frames and the CPU the
 * whole process tree spent on each.
 */
async function scrollThrough(program, figures, list, selector, by) {
  if (!wanted(`${list}: scroll`)) return;
  const cpu = cpuMs(program.pid);
  figures[`${list}: scroll`] = await program.evaluate(frameGaps, {
    count: SCROLL_FRAMES,
    action: 'scroll',
    selector,
    by,
  });
  figures[`${list}: CPU ms a scroll frame`] = (cpuMs(program.pid) - cpu) / SCROLL_FRAMES;
}

/**
 * Types `KEYSTROKES` characters into `selector` one frame apart, then empties it: the times
 * between frames and the CPU the whole process tree spent on each keystroke.
 */
async function typeInto(program, figures, name, selector) {
  const cpu = cpuMs(program.pid);
  figures[name] = await program.evaluate(frameGaps, {
    count: KEYSTROKES,
    action: 'type',
    selector,
  });
  figures[`${name} (CPU ms)`] = (cpuMs(program.pid) - cpu) / KEYSTROKES;
  await program.evaluate(clearField, { selector });
}

/** The sidebar entry of the screen shown now. */
function shownScreen() {
  return (
    document
      .querySelector('nav[aria-label="주 메뉴"] a[aria-current="page"]')
      ?.textContent.trim() ?? ''
  );
}

/** One round in one program; answers its figures. */
async function measure(program) {
  const figures = {};
  const run = (fn, arg) => program.evaluate(fn, arg);
  const chatKeys = [
    ['chat: keystroke, composer', '.chat-composer textarea'],
    ['chat: keystroke, search', '.chat-search input'],
  ].filter(([name]) => wanted(name));
  if (wanted('chat: open', 'chat: scroll') || chatKeys.length > 0)
    await measureChat(program, figures, chatKeys);
  if (wanted('mail: open', 'mail: scroll', 'mail: keystroke, composer'))
    await measureMail(program, figures);
  for (const { name, screen, link, button, field } of SCREEN_FIELDS.filter((entry) =>
    wanted(entry.name),
  )) {
    // A round that measures one screen alone ends on it, and the next starts there; a field a link
    // further on is left on the linked page, under the same sidebar entry.
    if (link || (await run(shownScreen)) !== screen) await run(openScreen, { name: screen });
    if (link) await run(clickAndWait, { selector: 'main a', text: link, ready: field });
    if (button) await run(clickAndWait, { selector: 'main button', text: button, ready: field });
    await typeInto(program, figures, name, field);
    if (button) await run(closeDialog);
  }
  return figures;
}

/** Opens the 5,000-message conversation, scrolls back through it and types in its fields. */
async function measureChat(program, figures, chatKeys) {
  const run = (fn, arg) => program.evaluate(fn, arg);
  await run(openScreen, { name: '사내 채팅' });
  await run(clickAndWait, {
    selector: '.chat-list button',
    text: '# 전체-공지',
    ready: '.chat-head h2',
    readyText: '# 전체-공지',
  });
  figures['chat: open'] = await run(clickAndWait, {
    selector: '.chat-list button',
    text: '# 플랫폼-운영',
    ready: '.chat-message',
    readyText: `메시지 ${MESSAGES - 1} `,
  });
  await scrollThrough(program, figures, 'chat', '.chat-messages', -400);
  for (const [name, selector] of chatKeys) await typeInto(program, figures, name, selector);
}

/** Opens the 5,000-message folder, scrolls through it and types in the composer. */
async function measureMail(program, figures) {
  const run = (fn, arg) => program.evaluate(fn, arg);
  figures['mail: open'] = await run(clickAndWait, {
    selector: 'nav[aria-label="주 메뉴"] a',
    text: '메일',
    ready: '.mail-row',
    readyText: '주간 리포트 #1',
  });
  await scrollThrough(program, figures, 'mail', '.mail-list', 400);
  await run(clickAndWait, {
    selector: 'button',
    text: '메일 작성',
    ready: '[role="dialog"] textarea',
  });
  if (!wanted('mail: keystroke, composer')) return;
  await typeInto(program, figures, 'mail: keystroke, composer', '[role="dialog"] textarea');
  await run(closeDialog);
}

const server = await startDevserver();
const programs = [];
try {
  await server.api('POST', '/__test__/mail-fill', {
    mailbox_id: 'member-1',
    count: MESSAGES,
  });
  await fillConversation(server, MESSAGES);
  programs.push(...(await openPrograms(server)));
  for (const program of programs) {
    await program.raise();
    await signInProgram(program, server, CEO);
  }
  const samples = Object.fromEntries(programs.map((program) => [program.name, {}]));
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? programs : [...programs].reverse();
    for (const program of order) {
      await program.raise();
      const figures = await measure(program);
      for (const [name, value] of Object.entries(figures))
        (samples[program.name][name] ??= []).push(...[value].flat());
      process.stderr.write(`round ${round + 1}: ${program.name} done\n`);
    }
  }

  const [webkit, browser] = programs.map((program) => program.name);
  const show = (values) => {
    const { median, p95 } = spread(values);
    return values.length > ROUNDS ? `${median.toFixed(1)} / ${p95.toFixed(1)}` : median.toFixed(1);
  };
  console.log(
    `rounds: ${ROUNDS}, the programs taking turns; opening: median ms; frames: ms between frames, median / 95th percentile`,
  );
  console.log(`${''.padEnd(40)} ${webkit.padStart(14)} ${browser.padStart(14)}`);
  for (const name of Object.keys(samples[webkit])) {
    console.log(
      `${name.padEnd(40)} ${show(samples[webkit][name]).padStart(14)} ${show(samples[browser][name]).padStart(14)}`,
    );
  }
  console.log('');
  for (const list of ['chat', 'mail'].filter((name) => samples[webkit][`${name}: scroll`])) {
    const { median, p95 } = spread(samples[webkit][`${list}: scroll`]);
    console.log(
      `scrolling 5,000 rows in WebKit, ${list}, median: ${median.toFixed(1)} ms a frame (goal ≤ 16.7 ms)`,
    );
    console.log(
      `scrolling 5,000 rows in WebKit, ${list}, 95th percentile: ${p95.toFixed(1)} ms (goal ≤ 33 ms)`,
    );
  }
  const keystrokes = Object.keys(samples[webkit]).filter((key) => /keystroke, [^(]*$/.test(key));
  for (const name of keystrokes) {
    const [ours, theirs] = [webkit, browser].map((program) => spread(samples[program][name]));
    const field = name.replace(': keystroke, ', ' ');
    console.log(
      `keystroke to paint in WebKit, ${field}: ${ours.median.toFixed(1)} ms median (goal ≤ 16.7 ms)`,
    );
    console.log(
      `keystroke to paint in WebKit, ${field}, 95th percentile: ${ours.p95.toFixed(1)} ms, ${browser} ${theirs.p95.toFixed(1)} (goal ≤ ${browser}'s)`,
    );
  }
  // What a frame costs the battery: the whole tree's CPU, WebKit's against Chromium's.
  for (const name of Object.keys(samples[webkit]).filter((key) => /CPU ms/.test(key))) {
    const [ours, theirs] = [webkit, browser].map(
      (program) => spread(samples[program][name]).median,
    );
    const what = name
      .replace(' (CPU ms)', '')
      .replace(': keystroke, ', ' keystroke, ')
      .replace(': CPU ms a scroll frame', ' scroll frame');
    console.log(
      `CPU a frame, ${what}: ${(ours / theirs).toFixed(2)}× ${browser} (${ours.toFixed(1)} against ${theirs.toFixed(1)} ms) (goal ≤ 1.00×)`,
    );
  }
} finally {
  for (const program of programs) await program.close().catch(() => {});
  await server.stop();
}
