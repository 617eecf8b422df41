// The real program on a session whose keyring is locked and whose unlock prompt shows on the
// display with nobody to answer it: the prompt must hold up only the token commands. A bus, a
// gnome-keyring and a runtime folder of its own, so locking the keyring leaves the other test
// files' session keyring alone.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { keepLog } from '../../../scripts/test-logs.mjs';
import { driverSession, mainWindow, program, waitFor, x } from './desktop.mjs';

const INVOKE = `
  const done = arguments[arguments.length - 1];
  window.__TARNWICK__.invoke(arguments[0], arguments[1]).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error: String(error) }));`;
const COORDINATES = ['service', 'com.tarnwick.hq', 'account', 'refresh-token'];
const LOGIN_SHOWN = `return document.querySelector('.login-card form') !== null;`;

describe('a locked keyring whose unlock prompt nobody answers', () => {
  const root = mkdtempSync(join(tmpdir(), 'tarnwick-locked-'));
  const env = {
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    HOME: join(root, 'home'),
  };
  let bus;
  let keyring;
  let session;
  const tool = (command, args, input) =>
    execFileSync(command, args, {
      input,
      encoding: 'utf8',
      env: { ...process.env, ...env },
      timeout: 20000,
    });
  const itemCount = () =>
    tool('secret-tool', ['search', '--all', ...COORDINATES])
      .split('\n')
      .filter((line) => line.startsWith('[/')).length;
  // The keyring's prompter, gcr-prompter, showing its unlock dialog.
  const prompts = () =>
    x('xdotool', 'search', '--onlyvisible', '--class', 'gcr-prompter').then(
      (ids) => ids.split('\n').filter(Boolean),
      () => [],
    );
  const invoke = (command, args = {}) => session.executeAsync(INVOKE, [command, args]);
  // Other test files may run the same program at the same time: this one is on this bus.
  const ownProgram = async () => {
    const pids = (await x('pgrep', '-f', program('tarnwick-hq-automation')).catch(() => ''))
      .split('\n')
      .filter(Boolean);
    return pids.find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, 'utf8')
          .split('\0')
          .includes(`DBUS_SESSION_BUS_ADDRESS=${env.DBUS_SESSION_BUS_ADDRESS}`);
      } catch {
        return false;
      }
    });
  };

  before(async () => {
    for (const folder of Object.values(env)) mkdirSync(folder, { recursive: true, mode: 0o700 });
    bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    env.DBUS_SESSION_BUS_ADDRESS = (await once(bus.stdout, 'data'))[0].toString().trim();
    keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { ...process.env, ...env },
    });
    keepLog('gnome-keyring-daemon', keyring);
    keyring.stdin.end('tarnwick-test');
    // Ready once it owns the service's name; asked earlier, the bus would start another keyring,
    // which would prompt for a new password.
    await waitFor(
      () => {
        try {
          return tool('gdbus', [
            'call',
            '--session',
            '--dest',
            'org.freedesktop.DBus',
            '--object-path',
            '/org/freedesktop/DBus',
            '--method',
            'org.freedesktop.DBus.NameHasOwner',
            'org.freedesktop.secrets',
          ]).includes('true');
        } catch {
          return false;
        }
      },
      { what: 'the keyring on the bus' },
    );
    // Activated by the bus, the prompter sees only what the bus was told: the display included.
    tool('dbus-update-activation-environment', ['DISPLAY', 'XDG_RUNTIME_DIR', 'HOME']);
    tool('secret-tool', ['store', '--label=token', ...COORDINATES], 'kept-token');
    tool('gdbus', [
      'call',
      '--session',
      '--dest',
      'org.freedesktop.secrets',
      '--object-path',
      '/org/freedesktop/secrets',
      '--method',
      'org.freedesktop.Secret.Service.Lock',
      "['/org/freedesktop/secrets/collection/login']",
    ]);
    session = await driverSession(program('tarnwick-hq-automation'), [], env);
  });
  after(async () => {
    await session?.close();
    // The keyring writes into `root` until it has gone, and what the bus started (the prompter)
    // ends with the bus a moment later: the folder goes once they have.
    const ended = async (child) => {
      if (!child || child.exitCode !== null || child.signalCode !== null) return;
      const exit = once(child, 'exit');
      child.kill();
      await exit;
    };
    await Promise.all([ended(keyring), ended(bus)]);
    rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  });

  test('the window and the bridge answer while the prompt is open, and the token stays', async () => {
    // At start the client reads the token: the keyring asks to be unlocked.
    await waitFor(async () => (await prompts()).length > 0, { what: 'the unlock prompt' });

    // Meanwhile the bridge answers, and the window follows the window manager.
    assert.deepEqual(await invoke('app.version'), { ok: true, value: '1.0.0' });
    const window = await mainWindow(await ownProgram());
    await x('xdotool', 'windowsize', window, '1200', '800');
    await waitFor(async () => (await invoke('window.inner_size')).value?.width === 1200, {
      what: 'the window to take its new size',
    });
    // A delete asked now waits behind the read; its answer comes later.
    const deleted = invoke('delete_refresh_token');

    // Nobody unlocks: each prompt is dismissed, as a person closing it would.
    const dismissed = [];
    const dismissAll = async () => {
      for (const id of await prompts()) {
        if (dismissed.includes(id)) continue;
        dismissed.push(id);
        await x('xdotool', 'key', '--window', id, 'Escape').catch(() => {});
        await x('wmctrl', '-i', '-c', id).catch(() => {});
      }
    };
    let answer;
    deleted.then((value) => (answer = value));
    await waitFor(
      async () => {
        await dismissAll();
        return answer;
      },
      { interval: 500, what: 'the delete to answer' },
    );
    assert.deepEqual(answer, { ok: false, error: 'Cannot remove credential' });
    await waitFor(() => session.execute(LOGIN_SHOWN), { what: 'the sign-in screen' });
    assert.equal(itemCount(), 1);
  });
});
