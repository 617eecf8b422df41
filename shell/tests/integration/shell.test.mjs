// The real program under Xvfb with a window manager: start-up modes, the close behaviour, the
// window's limits and its remembered geometry.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  mainWindow,
  program,
  start,
  stop,
  trayStatus,
  waitFor,
  watchConfigure,
  windowInfo,
  x,
} from './desktop.mjs';

const homes = [];
function freshDataHome() {
  const dir = mkdtempSync(join(tmpdir(), 'tarnwick-data-'));
  homes.push(dir);
  return dir;
}
after(() => homes.forEach((dir) => rmSync(dir, { recursive: true, force: true })));

const stateFile = (dataHome) => join(dataHome, 'com.tarnwick.hq', '.window-state.json');

describe('start-up', () => {
  test('--smoke-test exits 0 once the entry document has loaded, with no input', async () => {
    const dataHome = freshDataHome();
    const child = start(['--smoke-test'], { env: { XDG_DATA_HOME: dataHome } });
    const result = await Promise.race([child.exited, sleep(30000).then(() => 'timeout')]);
    if (result === 'timeout') await stop(child, 'SIGKILL');
    assert.deepEqual(result, { code: 0, signal: null });
    // The window was never placed on screen, so no position was measured to be kept.
    const saved = JSON.parse(readFileSync(stateFile(dataHome), 'utf8'));
    assert.deepEqual(
      [saved.width, saved.height, 'x' in saved, 'y' in saved],
      [1440, 940, false, false],
    );
  });

  for (const look of [['--smoke-test=1'], ['--Smoke-Test'], ['--smoke', '-test']]) {
    test(`${look.join(' ')} starts normally`, async () => {
      const child = start(look, { env: { XDG_DATA_HOME: freshDataHome() } });
      try {
        const id = await mainWindow(child.pid);
        const info = await windowInfo(id);
        assert.equal(info.mapped, true);
        // A real smoke test started only now, with the same page to load, ends once its page
        // has loaded; by then this program would have ended too if it were one.
        const smoke = start(['--smoke-test'], { env: { XDG_DATA_HOME: freshDataHome() } });
        assert.deepEqual(await smoke.exited, { code: 0, signal: null });
        assert.equal(child.exitCode, null);
        assert.equal((await windowInfo(id)).mapped, true);
      } finally {
        assert.deepEqual(await stop(child), { code: 0, signal: null });
      }
    });
  }

  test('the libraries start-up does not use are no load-time dependencies of the program', () => {
    // Loaded on first use: a call that bypasses the forwarding functions brings one back here.
    const headers = execFileSync('readelf', ['-d', program()], {
      encoding: 'utf8',
    });
    const needed = [...headers.matchAll(/\(NEEDED\).*\[(.*)\]/g)].map((match) => match[1]);
    assert.ok(needed.includes('libwebkit2gtk-4.1.so.0'), needed.join(' '));
    for (const library of [
      'libcurl',
      'libarchive',
      'libsodium',
      'libayatana-appindicator3',
      'libnotify',
    ]) {
      assert.ok(
        !needed.some((name) => name.startsWith(`${library}.so`)),
        `${library}: ${needed.join(' ')}`,
      );
    }
  });

  test(
    '--version fails where a library loaded on first use cannot be loaded',
    { skip: process.getuid?.() !== 0 && 'hiding a library needs a private mount namespace' },
    () => {
      // What the update's start-up check of a new program runs: a library missing here would
      // otherwise only fail once the tray, a notification or the next update needed it.
      const library = execFileSync('ldconfig', ['-p'], { encoding: 'utf8' }).match(
        /libnotify\.so\.4 .*=> (\S+)/,
      )[1];
      const script = `mount --bind /dev/null ${library} && exec ${program()} --version`;
      let failure;
      try {
        execFileSync('unshare', ['-m', 'sh', '-c', script], { encoding: 'utf8', stdio: 'pipe' });
      } catch (error) {
        failure = error;
      }
      assert.equal(failure?.status, 1);
      assert.match(failure.stderr, /failed to start: libnotify\.so\.4 cannot be loaded/);
    },
  );

  test('a start that cannot open the display says so and fails', async () => {
    const child = start([], { env: { DISPLAY: ':4321', XDG_DATA_HOME: freshDataHome() } });
    const { code } = await child.exited;
    assert.notEqual(code, 0);
    assert.match(child.stderrText, /^Tarnwick HQ failed to start: /m);
  });
});

describe('the main window', () => {
  test('opens at 1440×940, a close request only hides it, and the process lives on', async () => {
    const child = start([], { env: { XDG_DATA_HOME: freshDataHome() } });
    try {
      const id = await mainWindow(child.pid);
      // 1440×940 is the content area's size; the menu bar comes on top of it.
      const info = await waitFor(
        async () => {
          const now = await windowInfo(id);
          return now.height > 940 ? now : null;
        },
        { what: 'the window with its menu bar' },
      );
      assert.equal(info.width, 1440);
      assert.ok(info.height > 950 && info.height < 1000, String(info.height));

      await x('wmctrl', '-i', '-c', id);
      await waitFor(async () => !(await windowInfo(id)).mapped, { what: 'the window to hide' });
      // Answered after the close was handled: the program lives on with its tray.
      assert.equal(await trayStatus(child.pid), "(<'Active'>,)");
      assert.equal(child.exitCode, null);
      assert.equal((await windowInfo(id)).mapped, false);
    } finally {
      assert.deepEqual(await stop(child), { code: 0, signal: null });
    }
  });

  test('cannot be resized below 1000×700', async () => {
    const child = start([], { env: { XDG_DATA_HOME: freshDataHome() } });
    let watch;
    try {
      const id = await mainWindow(child.pid);
      // Larger than the minimum both ways, so any answer to the request below is a change.
      watch = await watchConfigure(id);
      const before = watch.events.length;
      await x('xdotool', 'windowsize', id, '600', '400');
      await waitFor(() => watch.events.length > before, { what: 'the answer to 600×400' });
      for (const { width, height } of watch.events.slice(before)) {
        assert.ok(width >= 1000 && height >= 700, `${width}×${height}`);
      }
      const info = await windowInfo(id);
      assert.ok(info.width >= 1000 && info.height >= 700, `${info.width}×${info.height}`);

      await x('xdotool', 'windowsize', id, '1100', '750');
      await waitFor(async () => (await windowInfo(id)).width === 1100, { what: 'the resize' });
    } finally {
      watch?.stop();
      await stop(child);
    }
  });

  test('geometry saved at SIGTERM comes back at the next start', async () => {
    const dataHome = freshDataHome();
    const first = start([], { env: { XDG_DATA_HOME: dataHome } });
    let placed;
    let watch;
    let menuBar;
    try {
      const id = await mainWindow(first.pid);
      menuBar =
        (
          await waitFor(
            async () => {
              const now = await windowInfo(id);
              return now.height > 940 ? now : null;
            },
            { what: 'the window with its menu bar' },
          )
        ).height - 940;
      watch = await watchConfigure(id);
      const before = watch.events.length;
      await x('xdotool', 'windowsize', id, '1234', '777');
      await x('xdotool', 'windowmove', id, '150', '90');
      // The window manager reports the move with a synthetic event in root coordinates; once
      // the program has been sent it, the geometry it saves is the final one.
      const moved = await waitFor(
        () =>
          watch.events
            .slice(before)
            .find((e) => e.synthetic && e.width === 1234 && e.height === 777 && e.x !== 0),
        { what: 'the window manager to report the new geometry' },
      );
      placed = await windowInfo(id);
      assert.deepEqual([placed.x, placed.y], [moved.x, moved.y]);
    } finally {
      watch?.stop();
      assert.deepEqual(await stop(first, 'SIGTERM'), { code: 0, signal: null });
    }
    assert.ok(existsSync(stateFile(dataHome)));
    const saved = JSON.parse(readFileSync(stateFile(dataHome), 'utf8'));
    assert.equal(saved.width, 1234);
    assert.equal(saved.height, 777 - menuBar);

    const second = start([], { env: { XDG_DATA_HOME: dataHome } });
    try {
      const id = await mainWindow(second.pid);
      const info = await waitFor(
        async () => {
          const now = await windowInfo(id);
          return now.mapped && now.width === 1234 && now.height === 777 ? now : null;
        },
        { what: 'the restored window' },
      );
      assert.deepEqual([info.width, info.height, info.x, info.y], [1234, 777, placed.x, placed.y]);
    } finally {
      await stop(second, 'SIGINT');
    }
  });

  test('a maximised window keeps its normal size for the next start', async () => {
    const dataHome = freshDataHome();
    const child = start([], { env: { XDG_DATA_HOME: dataHome } });
    try {
      const id = await mainWindow(child.pid);
      await waitFor(async () => (await windowInfo(id)).height > 940, { what: 'the menu bar' });
      await x('wmctrl', '-i', '-r', id, '-b', 'add,maximized_vert,maximized_horz');
      // The window manager's word that the window is maximised; the program handles what the
      // display server sent it before it saves at SIGTERM.
      await waitFor(
        async () =>
          (await windowInfo(id)).width > 1440 &&
          (await x('xprop', '-id', id, '_NET_WM_STATE')).includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
        { what: 'the maximise' },
      );
    } finally {
      assert.deepEqual(await stop(child, 'SIGTERM'), { code: 0, signal: null });
    }
    const saved = JSON.parse(readFileSync(stateFile(dataHome), 'utf8'));
    assert.deepEqual([saved.maximized, saved.width, saved.height], [true, 1440, 940]);
  });
});
