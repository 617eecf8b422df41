// The page's notifications as the desktop's notification service receives them, watched on the
// private session bus: the permission the user granted holds across a restart, and server text
// reaches the service as text, not as markup.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';

import { keepLog } from '../../../scripts/test-logs.mjs';
import { driverSession, program, waitFor, x } from './desktop.mjs';

const INVOKE = `
  const done = arguments[arguments.length - 1];
  window.__TARNWICK__.invoke(arguments[0], arguments[1]).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error: String(error) }));`;

// Watches the session bus, or the bus at `address`.
function watchNotifications(address) {
  const monitor = spawn(
    'dbus-monitor',
    [
      ...(address ? ['--address', address] : ['--session']),
      "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  keepLog('dbus-monitor', monitor);
  let text = '';
  monitor.stdout.on('data', (chunk) => (text += chunk));
  return {
    // Each Notify call's summary and body, in order.
    posted: () =>
      [
        ...text.matchAll(
          /member=Notify[^]*?\n\s+string "[^"]*"\s+string "([^"]*)"\s+string "([^"]*)"/g,
        ),
      ].map(([, summary, body]) => ({ summary, body })),
    stop: () => monitor.kill(),
  };
}

describe('notifications through the desktop’s notification service', () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-notifications-'));
  let session;
  let bus;
  const open = async () => {
    session = await driverSession(program('tarnwick-hq-policy-fixture'), [], {
      XDG_DATA_HOME: dataHome,
    });
    await waitFor(() => session.execute('return Boolean(window.__TARNWICK__)'), {
      what: 'the bridge',
    });
  };
  const invoke = (command, args = {}) => session.executeAsync(INVOKE, [command, args]);

  before(async () => {
    bus = watchNotifications();
    await open();
  });
  after(async () => {
    await session?.close();
    bus?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  test('the permission, once granted, holds after a restart', async () => {
    assert.deepEqual(await invoke('notification.is_permission_granted'), { ok: true, value: null });
    assert.deepEqual(await invoke('notification.notify', { title: 'Tarnwick HQ', body: 'early' }), {
      ok: false,
      error: 'Notification permission denied',
    });
    assert.deepEqual(await invoke('notification.request_permission'), {
      ok: true,
      value: 'granted',
    });

    await session.close();
    await open();
    assert.deepEqual(await invoke('notification.is_permission_granted'), { ok: true, value: true });
    assert.deepEqual(await invoke('notification.permission_state'), { ok: true, value: 'granted' });
  });

  test('server text is shown as text, not read as markup', async () => {
    const capabilities = await x(
      'gdbus',
      'call',
      '--session',
      '--dest',
      'org.freedesktop.Notifications',
      '--object-path',
      '/org/freedesktop/Notifications',
      '--method',
      'org.freedesktop.Notifications.GetCapabilities',
    );
    assert.match(capabilities, /'body-markup'/, 'the session’s service reads markup in bodies');

    const body = '<b>긴급</b> 회의 & <a href=https://example.com/>링크</a> <img src=x>';
    assert.deepEqual(await invoke('notification.notify', { title: 'Tarnwick & HQ', body }), {
      ok: true,
      value: null,
    });
    await waitFor(() => bus.posted().length > 0, { what: 'the notification on the bus' });
    assert.deepEqual(bus.posted().at(-1), {
      summary: 'Tarnwick & HQ',
      body: '&lt;b&gt;긴급&lt;/b&gt; 회의 &amp; &lt;a href=https://example.com/&gt;링크&lt;/a&gt; &lt;img src=x&gt;',
    });
  });
});

// A desktop where nothing provides the notification service (a bare window manager, a service
// that has died): a notification fails with its reason, and the program goes on answering.
// A session bus of the test's own, on which nothing provides a notification service.
async function privateBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const [address] = await once(createInterface({ input: daemon.stdout }), 'line');
  return { address, kill: () => daemon.kill() };
}

describe('notifications where no notification service runs', () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-no-notifications-'));
  let bus;
  let session;

  before(async () => {
    // A session bus of its own, on which nothing owns or can start the service.
    bus = await privateBus();
    const { address } = bus;
    session = await driverSession(program('tarnwick-hq-policy-fixture'), [], {
      XDG_DATA_HOME: dataHome,
      DBUS_SESSION_BUS_ADDRESS: address,
    });
    await waitFor(() => session.execute('return Boolean(window.__TARNWICK__)'), {
      what: 'the bridge',
    });
  });
  after(async () => {
    await session?.close();
    bus?.kill();
    rmSync(dataHome, { recursive: true, force: true });
  });

  test('a notification fails with its reason and the program keeps answering', async () => {
    const invoke = (command, args = {}) => session.executeAsync(INVOKE, [command, args]);
    assert.deepEqual(await invoke('notification.request_permission'), {
      ok: true,
      value: 'granted',
    });
    for (const body of ['first', 'second']) {
      assert.deepEqual(await invoke('notification.notify', { title: 'Tarnwick HQ', body }), {
        ok: false,
        error: 'Cannot show the notification',
      });
    }
    assert.deepEqual(await invoke('notification.is_permission_granted'), { ok: true, value: true });
  });
});

// A service that cannot say whether it reads markup may well read it: the body is escaped.
describe('notifications through a service whose capabilities query fails', () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-capless-notifications-'));
  let bus;
  let service;
  let monitor;
  let session;

  before(async () => {
    bus = await privateBus();
    service = spawn(program('capless_notification_service'), [], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    });
    const [line] = await once(createInterface({ input: service.stdout }), 'line');
    assert.equal(line, 'ready');
    monitor = watchNotifications(bus.address);
    session = await driverSession(program('tarnwick-hq-policy-fixture'), [], {
      XDG_DATA_HOME: dataHome,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
    });
    await waitFor(() => session.execute('return Boolean(window.__TARNWICK__)'), {
      what: 'the bridge',
    });
  });
  after(async () => {
    await session?.close();
    monitor?.stop();
    service?.kill();
    bus?.kill();
    rmSync(dataHome, { recursive: true, force: true });
  });

  test('the body reaches the service escaped', async () => {
    const invoke = (command, args = {}) => session.executeAsync(INVOKE, [command, args]);
    assert.deepEqual(await invoke('notification.request_permission'), {
      ok: true,
      value: 'granted',
    });
    assert.deepEqual(
      await invoke('notification.notify', { title: 'Tarnwick HQ', body: '<b>회의</b> & 자료' }),
      { ok: true, value: null },
    );
    await waitFor(() => monitor.posted().length > 0, { what: 'the notification on the bus' });
    assert.deepEqual(monitor.posted().at(-1), {
      summary: 'Tarnwick HQ',
      body: '&lt;b&gt;회의&lt;/b&gt; &amp; 자료',
    });
  });
});
