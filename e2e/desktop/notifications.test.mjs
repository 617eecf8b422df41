// System notifications from the real shell: the client's notification centre announces a new
// notification on the private session bus's org.freedesktop.Notifications exactly once, and only
// after the user allowed notifications in the settings screen.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { keepLog } from '../../scripts/test-logs.mjs';
import { CEO_EMAIL, DEMO_PASSWORD, startDevserver, waitForShellPort } from './devserver.mjs';
import { driverSession, program, waitFor } from '../../shell/tests/integration/desktop.mjs';

const EMPLOYEE = { id: '6', email: 'haneul.jung@tarnwick.kr' };
const CEO = { email: CEO_EMAIL };
// One poll of the notification centre, with room for a loaded machine.
const POLL_MS = 15000;

const INVOKE = `
  const done = arguments[arguments.length - 1];
  window.__TARNWICK__.invoke(arguments[0], arguments[1]).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error: String(error) }));`;

async function startNotificationServer() {
  const { request: call, stop } = await startDevserver();
  return {
    call,
    /** A fresh token pair for a demo member, with a code the server hands out in test mode. */
    async login(account) {
      const { code } = (
        await call('GET', `/__test__/otp?email=${encodeURIComponent(account.email)}`)
      ).json;
      const answer = await call('POST', '/api/v1/auth/login', {
        email: account.email,
        password: DEMO_PASSWORD,
        otp: code,
      });
      assert.equal(answer.status, 200);
      return answer.json;
    },
    stop,
  };
}

function watchNotifications() {
  const monitor = spawn(
    'dbus-monitor',
    ['--session', "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  keepLog('dbus-monitor', monitor);
  let text = '';
  monitor.stdout.on('data', (chunk) => (text += chunk));
  return {
    /** The calls so far whose arguments hold `body`, each as dbus-monitor printed it. */
    calls: (body) =>
      text
        .split(/^method call /m)
        .filter((call) => call.includes('member=Notify') && call.includes(`"${body}"`)),
    stop: () => monitor.kill(),
  };
}

describe('system notifications in the desktop shell', () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-notify-'));
  let server;
  let session;
  let bus;

  before(async () => {
    await waitForShellPort();
    server = await startNotificationServer();
    bus = watchNotifications();
    session = await driverSession(program('tarnwick-hq-automation'), [], {
      XDG_DATA_HOME: dataHome,
    });
  });
  after(async () => {
    await session?.close();
    bus?.stop();
    await server?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  const page = (script, args) => session.execute(script, args);
  const notify = (title) => session.executeAsync(INVOKE, ['notification.notify', { title }]);
  const polls = async () =>
    (await server.call('GET', '/__test__/calls')).json.items.filter(
      (call) => call.method === 'GET' && call.path === '/notifications',
    ).length;
  const assign = async (token, title) => {
    const answer = await server.call(
      'POST',
      '/api/v1/tasks',
      {
        title,
        status: 'todo',
        priority: 'normal',
        due: '',
        assignee_id: EMPLOYEE.id,
        incident_id: '',
      },
      token,
    );
    assert.equal(answer.status, 201);
  };

  test('a new notification is announced once, and only with permission', async () => {
    // Signed in the way a restart finds the member: the refresh token in the keychain.
    const pair = await server.login(EMPLOYEE);
    await waitFor(() => page('return Boolean(window.__TARNWICK__)'), { what: 'the page' });
    assert.deepEqual(
      await session.executeAsync(INVOKE, ['store_refresh_token', { value: pair.refresh_token }]),
      { ok: true, value: null },
    );
    await page('location.reload()');
    await waitFor(() => page(`return Boolean(document.querySelector('.notification-bell'))`), {
      what: 'the signed-in frame',
    });
    const ceo = (await server.login(CEO)).access_token;

    // Asked directly before permission, the shell refuses and shows nothing.
    const direct = '권한 전 직접 요청한 알림';
    const refused = await notify(direct);
    assert.equal(refused.ok, false);
    assert.match(refused.error, /Notification permission denied/);

    // Without permission: the bell shows it, the desktop is told nothing.
    const before = '새 업무가 배정되었습니다: 권한 전 배정된 업무';
    await assign(ceo, '권한 전 배정된 업무');
    await waitFor(() => page(`return Boolean(document.querySelector('.notification-dot'))`), {
      timeout: POLL_MS * 3,
      what: 'the unread dot',
    });

    await page(`location.hash = '#/settings'`);
    await waitFor(
      () =>
        page(`
          const button = [...document.querySelectorAll('button')]
            .find((candidate) => candidate.textContent.trim() === 'OS 알림 허용 설정');
          button?.click();
          return Boolean(button);`),
      { what: 'the permission button' },
    );
    await waitFor(
      async () =>
        (await session.executeAsync(INVOKE, ['notification.is_permission_granted', {}])).value ===
        true,
      { what: 'the permission' },
    );

    // The bus shows calls in the order they were made: once a notification asked for after
    // permission is seen, one refused or left out before it would have been seen too.
    const allowed = '권한 후 직접 요청한 알림';
    assert.deepEqual(await notify(allowed), { ok: true, value: null });
    await waitFor(() => bus.calls(allowed).length > 0, { what: 'the allowed notification' });
    assert.deepEqual(bus.calls(direct), []);
    assert.deepEqual(bus.calls(before), []);

    // With permission: the next new one is posted once, however many polls see it unread.
    const after = '새 업무가 배정되었습니다: 권한 후 배정된 업무';
    await assign(ceo, '권한 후 배정된 업무');
    await waitFor(() => bus.calls(after).length > 0, {
      timeout: POLL_MS * 3,
      what: 'the system notification',
    });
    // Two more polls reached the server: the one between them was answered with it still unread.
    const seen = await polls();
    await waitFor(async () => (await polls()) >= seen + 2, {
      timeout: POLL_MS * 4,
      what: 'two more polls',
    });
    const [posted, ...again] = bus.calls(after);
    assert.deepEqual(again, []);
    // The summary is the product's name; the body is the notification's title.
    assert.match(
      posted,
      /string "Tarnwick HQ"\s+string "새 업무가 배정되었습니다: 권한 후 배정된 업무"/,
    );
    // The one that arrived before permission is never announced afterwards.
    assert.deepEqual(bus.calls(before), []);
  });
});
