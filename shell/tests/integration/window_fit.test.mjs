// The window on the screens staff have, each a display of its own: a laptop with a panel, a
// high-density panel at 200 %, a screen too low for the minimum, a desktop screen, and geometry
// saved on a larger monitor that is no longer there. Whatever the screen, the window with its
// frame lies inside the work area, as large as the configured or saved size and the work area
// allow.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { mainWindow, onPrivateScreen, settledWindow, start, stop, x } from './desktop.mjs';

const homes = [];
after(() => homes.forEach((dir) => rmSync(dir, { recursive: true, force: true })));

function dataHome(saved) {
  const dir = mkdtempSync(join(tmpdir(), 'tarnwick-data-'));
  homes.push(dir);
  if (saved) {
    mkdirSync(join(dir, 'com.tarnwick.hq'));
    writeFileSync(join(dir, 'com.tarnwick.hq', '.window-state.json'), JSON.stringify(saved));
  }
  return dir;
}

async function netState(id) {
  return x('xprop', '-id', id, '_NET_WM_STATE');
}

async function minimumSize(id) {
  const hints = await x('xprop', '-id', id, 'WM_NORMAL_HINTS');
  const [, width, height] = /minimum size: (\d+) by (\d+)/.exec(hints) ?? [];
  return { width: Number(width), height: Number(height) };
}

// Sizes in the screen's own pixels: at 200 % the configured 1440 × 940 is 2880 × 1880.
const rows = [
  {
    name: '1366 × 768 laptop',
    screen: { width: 1366, height: 768 },
    expect: 'fills the room',
  },
  {
    name: '2560 × 1600 at 200 %',
    screen: { width: 2560, height: 1600 },
    env: { GDK_SCALE: '2' },
    scale: 2,
    expect: 'fills the room',
  },
  {
    name: '1280 × 720, lower than the minimum',
    screen: { width: 1280, height: 720 },
    expect: 'maximised',
  },
  {
    name: '1920 × 1080 with a 32-pixel panel keeps the configured size',
    screen: { width: 1920, height: 1080, panel: 32 },
    expect: 'configured',
  },
  {
    name: 'saved on a larger second monitor that is gone',
    screen: { width: 1920, height: 1080, panel: 32 },
    // Right of this screen, larger than it: what a 2560 × 1440 monitor beside it left behind.
    saved: { width: 2400, height: 1300, x: 2200, y: 100, maximized: false, fullscreen: false },
    expect: 'fills the room',
  },
  {
    name: 'saved larger than the laptop, hanging off its bottom-right corner',
    screen: { width: 1366, height: 768 },
    saved: { width: 1800, height: 1100, x: 500, y: 300, maximized: false, fullscreen: false },
    expect: 'fills the room',
  },
  {
    name: 'saved full screen on a laptop whose panel leaves less than the minimum',
    screen: { width: 1366, height: 768, panel: 32 },
    saved: { width: 1440, height: 940, x: 0, y: 0, maximized: false, fullscreen: true },
    expect: 'full screen',
  },
];

describe('the window fits the screen it opens on', () => {
  for (const row of rows) {
    test(row.name, () =>
      onPrivateScreen(row.screen, async ({ workArea }) => {
        const child = start([], { env: { XDG_DATA_HOME: dataHome(row.saved), ...row.env } });
        try {
          const id = await mainWindow(child.pid);
          const info = await settledWindow(id);
          const { frame } = info;
          const state = await netState(id);
          const outer = {
            x: info.x - frame.left,
            y: info.y - frame.top,
            width: info.width + frame.left + frame.right,
            height: info.height + frame.top + frame.bottom,
          };
          const where = JSON.stringify({ outer, workArea, state });

          if (row.expect === 'full screen') {
            assert.match(state, /_NET_WM_STATE_FULLSCREEN/);
            assert.deepEqual([info.width, info.height], [row.screen.width, row.screen.height]);
            return;
          }
          // Wholly inside the work area, the frame included.
          assert.ok(outer.x >= workArea.x && outer.y >= workArea.y, where);
          assert.ok(outer.x + outer.width <= workArea.x + workArea.width, where);
          assert.ok(outer.y + outer.height <= workArea.y + workArea.height, where);

          const scale = row.scale ?? 1;
          const room = {
            width: workArea.width - frame.left - frame.right,
            height: workArea.height - frame.top - frame.bottom,
          };
          const minimum = await minimumSize(id);
          if (row.expect === 'maximised') {
            assert.match(state, /_NET_WM_STATE_MAXIMIZED_VERT/);
            assert.match(state, /_NET_WM_STATE_MAXIMIZED_HORZ/);
            assert.deepEqual([info.width, info.height], [room.width, room.height]);
            // The minimum gives way only where the room is short: the height here.
            assert.equal(minimum.width, 1000 * scale);
            assert.ok(minimum.height <= room.height, `${minimum.height} > ${room.height}`);
            return;
          }
          assert.doesNotMatch(state, /MAXIMIZED/);
          assert.equal(minimum.width, 1000 * scale);
          assert.ok(minimum.height > 700 * scale, `${minimum.height}: the menu bar on top of 700`);
          if (row.expect === 'configured') {
            assert.equal(info.width, 1440);
            assert.ok(info.height > 950 && info.height < 1000, String(info.height));
          } else {
            // The program sizes in logical pixels: at 200 % an odd room is one pixel short.
            const short = [room.width - info.width, room.height - info.height];
            assert.ok(
              short.every((px) => px >= 0 && px < scale),
              `${short} short of ${where}`,
            );
          }
        } finally {
          assert.deepEqual(await stop(child), { code: 0, signal: null });
        }
      }),
    );
  }
});
