// The real client in the real shell (the automation build) on a 1366 × 768 laptop screen with a
// panel, against the reference server: the window lies inside the work area, and the sign-in
// screen and the signed-in home are taken as the whole screen shows them
// (build/screenshots/laptop-1366-*.png).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { promisify } from 'node:util';

import {
  CEO_EMAIL as CEO,
  DEMO_PASSWORD as PASSWORD,
  startDevserver,
  waitForShellPort,
} from './devserver.mjs';
import {
  driverSession,
  mainWindow,
  onPrivateScreen,
  program,
  repo,
  settledWindow,
  waitFor,
} from '../../shell/tests/integration/desktop.mjs';

const run = promisify(execFile);
const CLIENT = program('tarnwick-hq-automation');
const SCREENSHOTS = join(repo, 'build', 'screenshots');

const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-data-'));
after(() => rmSync(dataHome, { recursive: true, force: true }));

async function screenshot(name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await run('import', ['-window', 'root', join(SCREENSHOTS, name)]);
}

test('sign-in and home on a 1366 × 768 laptop with a panel', async () => {
  await waitForShellPort();
  const server = await startDevserver();
  try {
    await onPrivateScreen({ width: 1366, height: 768, panel: 32 }, async ({ workArea }) => {
      const session = await driverSession(CLIENT, [], { XDG_DATA_HOME: dataHome });
      try {
        await waitFor(
          () => session.execute(`return document.querySelector('.login-card form') !== null;`),
          { what: 'the sign-in screen' },
        );
        const id = await mainWindow();
        const info = await settledWindow(id);
        const { frame } = info;
        const where = JSON.stringify({ info, workArea });
        assert.ok(info.x - frame.left >= workArea.x && info.y - frame.top >= workArea.y, where);
        assert.ok(info.x + info.width + frame.right <= workArea.x + workArea.width, where);
        assert.ok(info.y + info.height + frame.bottom <= workArea.y + workArea.height, where);
        await session.execute('return document.fonts.ready.then(() => true);');
        await screenshot('laptop-1366-signin.png');

        const { json } = await server.request('GET', `/__test__/otp?email=${CEO}`);
        await session.type('.login-card input[name="email"]', CEO);
        await session.type('.login-card input[name="password"]', PASSWORD);
        await session.type('.login-card input[name="otp"]', json.code);
        await session.click('.login-card button[type="submit"]');
        await waitFor(
          () =>
            session.execute(
              `return document.querySelector('.focus-list') !== null &&
                ![...document.querySelectorAll('[role="status"]')].some((node) =>
                  node.textContent.includes('불러오는 중'));`,
            ),
          { what: 'the signed-in home' },
        );
        await session.execute('return document.fonts.ready.then(() => true);');
        await screenshot('laptop-1366-home.png');
      } finally {
        await session.close();
      }
    });
  } finally {
    await server.stop();
  }
});
