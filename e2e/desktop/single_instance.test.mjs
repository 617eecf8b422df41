// Two launches of the real program at the same moment, with a sign-in kept in the Secret Service,
// against the reference server: one program, one window, still signed in, and the kept refresh
// token spent once (two programs refreshing with it would end the session as a token theft).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  CEO_EMAIL as CEO,
  DEMO_PASSWORD as PASSWORD,
  startDevserver,
  waitForShellPort,
} from './devserver.mjs';
import { start, stop, waitFor, windowInfo, x } from '../../shell/tests/integration/desktop.mjs';

const APP_ID = 'com.tarnwick.hq';
const COORDINATES = ['service', APP_ID, 'account', 'refresh-token'];

const keptToken = () => {
  try {
    return execFileSync('secret-tool', ['lookup', ...COORDINATES], { encoding: 'utf8' });
  } catch {
    return null;
  }
};

async function shownWindows() {
  const ids = await x('xdotool', 'search', '--all', '--name', '^Tarnwick HQ$').catch(() => '');
  const shown = [];
  for (const id of ids.split('\n').filter(Boolean)) {
    if ((await windowInfo(id).catch(() => null))?.mapped) shown.push(id);
  }
  return shown;
}

describe('a kept sign-in and two launches at once', () => {
  const work = mkdtempSync(join(tmpdir(), 'tarnwick-instance-'));
  let server;
  before(async () => {
    await waitForShellPort();
    server = await startDevserver();
  });
  after(async () => {
    await server?.stop();
    execFileSync('secret-tool', ['clear', ...COORDINATES]);
    rmSync(work, { recursive: true, force: true });
  });

  test('one program, one window, still signed in, and the server sees one refresh', async () => {
    const { json: otp } = await server.request('GET', `/__test__/otp?email=${CEO}`);
    const login = await server.request('POST', '/api/v1/auth/login', {
      email: CEO,
      password: PASSWORD,
      otp: otp.code,
    });
    assert.equal(login.status, 200);
    execFileSync('secret-tool', ['store', '--label=Tarnwick HQ', ...COORDINATES], {
      input: login.json.refresh_token,
    });
    await server.request('DELETE', '/__test__/calls');
    const calls = async () =>
      (await server.request('GET', '/__test__/calls')).json.items.map(
        (call) => `${call.method} ${call.path}`,
      );

    const env = { XDG_DATA_HOME: work };
    const launches = [start([], { env }), start([], { env })];
    try {
      const ended = await Promise.race(launches.map((child) => child.exited.then(() => child)));
      assert.deepEqual(await ended.exited, { code: 0, signal: null }, ended.stderrText);
      const survivor = launches.find((child) => child !== ended);
      // Signed in: the restored session has read the current user.
      await waitFor(async () => (await calls()).some((call) => /\/me$/.test(call)), {
        what: 'the restored session to read /me',
      });
      // Long enough for a second program's refresh to have come in as well.
      await sleep(3000);
      const seen = await calls();
      assert.equal(
        seen.filter((call) => /^POST \S*\/auth\/refresh$/.test(call)).length,
        1,
        seen.join('\n'),
      );
      assert.equal(survivor.exitCode, null);
      assert.equal((await shownWindows()).length, 1);
      // The token the program kept is the live one: the server takes it without finding reuse.
      const kept = keptToken();
      assert.ok(kept && kept !== login.json.refresh_token);
      const refreshed = await server.request('POST', '/api/v1/auth/refresh', {
        refresh_token: kept,
      });
      assert.equal(refreshed.status, 200);
    } finally {
      await Promise.all(launches.map((child) => stop(child)));
    }
  });
});
