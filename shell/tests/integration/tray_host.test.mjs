// Closing the window on desktops with and without a tray: with a tray host (StatusNotifierItem
// or XEmbed) the window hides and the tray leads back to it; without one it is minimised and stays
// in the window list; a host that goes away while the window is hidden brings it back minimised,
// and one that comes later gets the tray icon. In every row the window can be reached again.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, describe, test } from 'node:test';

import {
  chooseTrayEntry,
  mainWindow,
  program,
  start,
  stop,
  trayStatus,
  waitFor,
  windowInfo,
  x,
} from './desktop.mjs';

const dirs = [];
after(() => dirs.forEach((dir) => rmSync(dir, { recursive: true, force: true })));
function startProgram() {
  const dir = mkdtempSync(join(tmpdir(), 'tarnwick-tray-'));
  dirs.push(dir);
  return start([], { env: { XDG_DATA_HOME: dir } });
}

// A panel's tray, standing in: resolves once it holds its name or selection; `lines` holds what
// it printed (an "item …" line for each item registered with a StatusNotifierWatcher).
async function startTrayHost(kind) {
  const host = start([kind], { program: program('fake-tray-host') });
  host.lines = [];
  const ready = new Promise((resolve, reject) => {
    createInterface({ input: host.stdout }).on('line', (line) => {
      host.lines.push(line);
      if (line === 'ready') resolve();
    });
    host.exited.then(() => reject(new Error(`fake-tray-host ${kind}: ${host.stderrText}`)));
  });
  await ready;
  return host;
}

// What the window is to the window manager: on screen, minimised, or withdrawn (hidden).
async function windowState(id) {
  const [info, wmState, clients] = await Promise.all([
    windowInfo(id),
    x('xprop', '-id', id, 'WM_STATE').catch(() => ''),
    x('xprop', '-root', '_NET_CLIENT_LIST'),
  ]);
  const listed = clients.includes(`0x${Number(id).toString(16)}`);
  if (info.mapped) return 'shown';
  if (/window state: Iconic/.test(wmState) && listed) return 'minimised';
  return listed ? 'unmapped but listed' : 'hidden';
}

const settle = (id, state) =>
  waitFor(async () => (await windowState(id)) === state, { what: `the window ${state}` });

// Reaching the window again as the desktop allows: the tray's entry, the window list, or a
// second launch of the program (which shows the running one's window).
const REACH = {
  tray: (pid) => chooseTrayEntry(pid, 'Tarnwick HQ 열기'),
  windowList: (pid, id) => x('wmctrl', '-i', '-a', id),
  launch: async () => {
    const again = startProgram();
    assert.deepEqual(await again.exited, { code: 0, signal: null });
  },
};

describe('closing the window', () => {
  for (const row of [
    { desktop: 'a StatusNotifierItem host', host: 'sni', closed: 'hidden', reach: 'tray' },
    { desktop: 'an XEmbed tray only', host: 'xembed', closed: 'hidden', reach: 'launch' },
    { desktop: 'no tray at all', host: null, closed: 'minimised', reach: 'windowList' },
    { desktop: 'no tray at all, launched again', host: null, closed: 'minimised', reach: 'launch' },
  ]) {
    test(`on ${row.desktop}: the window is ${row.closed} and reached again by ${row.reach}`, async () => {
      const host = row.host ? await startTrayHost(row.host) : null;
      const child = startProgram();
      try {
        const id = await mainWindow(child.pid);
        if (row.host === 'sni') {
          await waitFor(() => host.lines.some((line) => line.startsWith('item ')), {
            what: 'the tray icon to register with the host',
          });
        }
        await x('wmctrl', '-i', '-c', id);
        await settle(id, row.closed);
        // Answered after the close was handled: the program runs on.
        assert.equal(await trayStatus(child.pid), "(<'Active'>,)");
        await REACH[row.reach](child.pid, id);
        await settle(id, 'shown');
        await waitFor(async () => (await x('xdotool', 'getactivewindow')) === id, {
          what: 'the window to take the focus',
        });
      } finally {
        await stop(child);
        if (host) await stop(host);
      }
    });
  }

  test('a host that goes away while the window is hidden leaves it minimised in the list', async () => {
    const host = await startTrayHost('sni');
    const child = startProgram();
    try {
      const id = await mainWindow(child.pid);
      await x('wmctrl', '-i', '-c', id);
      await settle(id, 'hidden');
      await stop(host);
      await settle(id, 'minimised');
      await x('wmctrl', '-i', '-a', id);
      await settle(id, 'shown');
    } finally {
      await stop(child);
      await stop(host);
    }
  });

  test('a host that comes later gets the tray icon, and closing hides to it', async () => {
    const child = startProgram();
    let host;
    try {
      const id = await mainWindow(child.pid);
      host = await startTrayHost('sni');
      await waitFor(() => host.lines.some((line) => line.startsWith('item ')), {
        what: 'the tray icon to register with the new host',
      });
      await x('wmctrl', '-i', '-c', id);
      await settle(id, 'hidden');
      await chooseTrayEntry(child.pid, 'Tarnwick HQ 열기');
      await settle(id, 'shown');
    } finally {
      await stop(child);
      if (host) await stop(host);
    }
  });
});
