// One program per desktop session: launches after the first show its window and end with status
// 0 having written nothing, whenever they come (at the same moment, during start-up, while the
// window is hidden, while the program quits), on the session bus or, without one, through the
// runtime folder; a separate session runs a program of its own.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  chooseTrayEntry,
  mainWindow,
  program,
  start,
  stop,
  waitFor,
  windowInfo,
  x,
} from './desktop.mjs';

const dirs = [];
function freshDir(prefix = 'tarnwick-instance-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  dirs.push(dir);
  return dir;
}
after(() => dirs.forEach((dir) => rmSync(dir, { recursive: true, force: true })));

// The product's windows that are on screen now, whichever program they belong to.
async function shownWindows() {
  const ids = await x('xdotool', 'search', '--all', '--name', '^Tarnwick HQ$').catch(() => '');
  const shown = [];
  for (const id of ids.split('\n').filter(Boolean)) {
    const info = await windowInfo(id).catch(() => null);
    if (info?.mapped && info.width > 100) shown.push(id);
  }
  return shown;
}

const running = (child) => child.exitCode === null && child.signalCode === null;

// Launches two programs `apart` ms apart in one session, the later one with a data folder of its
// own, which must stay empty: a launch that hands over writes no window state, nothing at all.
async function launchTwice(apart, env = {}) {
  const first = start([], { env: { XDG_DATA_HOME: freshDir(), ...env } });
  if (apart > 0) await sleep(apart);
  const laterData = freshDir();
  const second = start([], { env: { XDG_DATA_HOME: laterData, ...env } });
  return { first, second, laterData };
}

// Whichever of the two launches ended, it ended with 0 and wrote nothing; the other runs on with
// the one window on screen.
async function assertOneProgram(launches) {
  const ended = await Promise.race(
    [launches.first, launches.second].map((child) => child.exited.then(() => child)),
  );
  assert.deepEqual(await ended.exited, { code: 0, signal: null }, ended.stderrText);
  const survivor = ended === launches.first ? launches.second : launches.first;
  const id = await mainWindow(survivor.pid);
  if (ended === launches.second) assert.deepEqual(readdirSync(launches.laterData), []);
  // Settled: no third window shows up a moment later either.
  await sleep(1000);
  assert.ok(running(survivor));
  assert.deepEqual(await shownWindows(), [id]);
  return { survivor, id };
}

describe('one program a session', () => {
  for (const { name, apart } of [
    { name: 'two launches at the same moment', apart: 0 },
    { name: 'a launch while the first is starting', apart: 300 },
  ]) {
    test(`${name}: one program, one window`, async () => {
      const launches = await launchTwice(apart);
      try {
        await assertOneProgram(launches);
      } finally {
        await Promise.all([stop(launches.first), stop(launches.second)]);
      }
    });
  }

  test('a launch while the window is hidden shows it again, focused', async () => {
    const first = start([], { env: { XDG_DATA_HOME: freshDir() } });
    try {
      const id = await mainWindow(first.pid);
      await x('wmctrl', '-i', '-c', id);
      await waitFor(async () => !(await windowInfo(id)).mapped, { what: 'the window to hide' });

      const laterData = freshDir();
      const second = start([], { env: { XDG_DATA_HOME: laterData } });
      assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stderrText);
      assert.deepEqual(readdirSync(laterData), []);
      await waitFor(async () => (await windowInfo(id)).mapped, { what: 'the window to show' });
      await waitFor(async () => (await x('xdotool', 'getactivewindow')) === id, {
        what: 'the window to take the focus',
      });
      assert.deepEqual(await shownWindows(), [id]);
    } finally {
      await stop(first);
    }
  });

  test('a launch while the program quits becomes the one program', async () => {
    const first = start([], { env: { XDG_DATA_HOME: freshDir() } });
    let second;
    try {
      await mainWindow(first.pid);
      // Launched as soon as the tray's "종료" has been chosen: the first is on its way out.
      await chooseTrayEntry(first.pid, '종료');
      second = start([], { env: { XDG_DATA_HOME: freshDir() } });
      assert.deepEqual(await first.exited, { code: 0, signal: null });
      const id = await mainWindow(second.pid);
      await sleep(1000);
      assert.ok(running(second), second.stderrText);
      assert.deepEqual(await shownWindows(), [id]);
    } finally {
      await stop(first);
      if (second) await stop(second);
    }
  });

  test('without a session bus, the runtime folder keeps to one program', async () => {
    const env = {
      // An address no client can use: as on a session with no bus at all.
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      XDG_RUNTIME_DIR: freshDir(),
    };
    const launches = await launchTwice(0, env);
    try {
      const { survivor, id } = await assertOneProgram(launches);
      await x('wmctrl', '-i', '-c', id);
      await waitFor(async () => !(await windowInfo(id)).mapped, { what: 'the window to hide' });
      const third = start([], { env: { XDG_DATA_HOME: freshDir(), ...env } });
      assert.deepEqual(await third.exited, { code: 0, signal: null }, third.stderrText);
      await waitFor(async () => (await windowInfo(id)).mapped, { what: 'the window to show' });
      assert.ok(running(survivor));
    } finally {
      await Promise.all([stop(launches.first), stop(launches.second)]);
    }
  });

  test('a program in another desktop session runs beside this one', async () => {
    const here = start([], { env: { XDG_DATA_HOME: freshDir() } });
    // Its own private bus and runtime folder, as a test run of its own has.
    const there = start(['--', program()], {
      program: 'dbus-run-session',
      env: { XDG_DATA_HOME: freshDir(), XDG_RUNTIME_DIR: freshDir() },
    });
    let otherPid = 0;
    try {
      await mainWindow(here.pid);
      otherPid = Number(
        await waitFor(
          () => x('pgrep', '-P', String(there.pid), '-x', 'tarnwick-hq').catch(() => ''),
          {
            what: 'the program of the other session',
          },
        ),
      );
      await mainWindow(otherPid);
      assert.equal((await shownWindows()).length, 2);
      assert.ok(running(here));
    } finally {
      if (otherPid) process.kill(otherPid, 'SIGTERM');
      await Promise.all([stop(here), there.exited]);
    }
  });
});
