// The four native commands through the page's bridge in the real program: the refresh token in
// the session's gnome-keyring as secret-tool sees it, signatures on the X clipboard as xclip
// reads them, and the token commands on a bus where no Secret Service answers.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { driverSession, program, repo } from './desktop.mjs';

const INVOKE = `
  const done = arguments[arguments.length - 1];
  window.__TARNWICK__.invoke(arguments[0], arguments[1]).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error: typeof error === 'string' ? error : 'not a string: ' + String(error) }));`;

const COORDINATES = ['service', 'com.tarnwick.hq', 'account', 'refresh-token'];
const resolved = (value = null) => ({ ok: true, value });
const refused = (error) => ({ ok: false, error });

// Exact bytes as text (no trimming); null when the tool fails (nothing stored, no such target).
function tool(command, args, input) {
  try {
    return execFileSync(command, args, { input, encoding: 'utf8', stdio: 'pipe' });
  } catch {
    return null;
  }
}
const lookup = () => tool('secret-tool', ['lookup', ...COORDINATES]);
const itemCount = () =>
  (tool('secret-tool', ['search', '--all', ...COORDINATES]) ?? '')
    .split('\n')
    .filter((line) => line.startsWith('[/')).length;
const paste = (target) => tool('xclip', ['-selection', 'clipboard', '-o', '-t', target]);
const targets = () => (paste('TARGETS') ?? '').split('\n').filter(Boolean);

function openProgram(env = {}) {
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-commands-'));
  let session;
  return {
    invoke: (command, args) => session.executeAsync(INVOKE, [command, args]),
    run: (script) => session.executeAsync(script),
    async open() {
      session = await driverSession(program('tarnwick-hq-automation'), [], {
        XDG_DATA_HOME: dataHome,
        ...env,
      });
    },
    async close() {
      await session?.close();
      rmSync(dataHome, { recursive: true, force: true });
    },
  };
}

describe('native commands with the session keyring and clipboard', () => {
  const shell = openProgram();
  const { invoke } = shell;
  before(async () => {
    tool('secret-tool', ['clear', ...COORDINATES]);
    await shell.open();
  });
  after(() => shell.close());

  test('the token is stored, replaced, read and deleted as one keyring item', async () => {
    assert.deepEqual(await invoke('read_refresh_token'), refused('No stored credential'));
    assert.deepEqual(await invoke('delete_refresh_token'), resolved());

    assert.deepEqual(await invoke('store_refresh_token', { value: 'first-token' }), resolved());
    assert.equal(lookup(), 'first-token');
    const longest = 'é'.repeat(100);
    assert.deepEqual(await invoke('store_refresh_token', { value: longest }), resolved());
    assert.equal(lookup(), longest);
    assert.equal(itemCount(), 1);
    assert.deepEqual(await invoke('read_refresh_token'), resolved(longest));

    for (const value of ['', 'é'.repeat(101), 'a'.repeat(201)]) {
      assert.deepEqual(await invoke('store_refresh_token', { value }), refused('Invalid token'));
    }
    assert.equal(lookup(), longest);

    assert.deepEqual(await invoke('delete_refresh_token'), resolved());
    assert.equal(lookup(), null);
    assert.deepEqual(await invoke('read_refresh_token'), refused('No stored credential'));
    assert.deepEqual(await invoke('delete_refresh_token'), resolved());
  });

  test('the item is the one secret-tool writes and clears', async () => {
    tool('secret-tool', ['store', '--label=outside', ...COORDINATES], 'written-outside');
    assert.deepEqual(await invoke('read_refresh_token'), resolved('written-outside'));
    assert.deepEqual(await invoke('store_refresh_token', { value: 'ours' }), resolved());
    assert.equal(itemCount(), 1);
    assert.equal(lookup(), 'ours');
    tool('secret-tool', ['clear', ...COORDINATES]);
    assert.deepEqual(await invoke('read_refresh_token'), refused('No stored credential'));
  });

  const html = '<p style="color:#0b3d2e">김하늘 · <b>Tarnwick</b><br>+82 2 555 0100</p>';
  const plain = '김하늘 · Tarnwick\n+82 2 555 0100';
  const documentOf = (body) =>
    '<html><head><meta http-equiv="content-type" content="text/html; charset=utf-8"></head>' +
    `<body>${body}</body></html>`;

  test('a formatted copy offers the wrapped HTML and the plain text', async () => {
    assert.deepEqual(
      await invoke('copy_email_signature', { html, plain, sourceOnly: false }),
      resolved(),
    );
    assert.equal(paste('text/html'), documentOf(html));
    assert.equal(paste('UTF8_STRING'), plain);
    // GTK hands out the MIME text/plain targets with CRLF line ends, as that type prescribes;
    // readers of the type turn them back.
    assert.equal(paste('text/plain;charset=utf-8'), plain.replaceAll('\n', '\r\n'));
  });

  test('two quick copies both answer and the last one wins, whatever the clipboard manager does', async () => {
    // A manager that never answers a request to keep the clipboard: a copy must not wait for it.
    const manager = spawn(program('stalled_clipboard_manager'), [], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    try {
      await once(manager.stdout, 'data');
      const outcome = await shell.run(`
        const done = arguments[arguments.length - 1];
        const copy = (text) => window.__TARNWICK__.invoke('copy_email_signature',
          { html: '<b>' + text + '</b>', plain: text, sourceOnly: false });
        const both = Promise.all([copy('first'), copy('second')]);
        const waited = new Promise((resolve) => setTimeout(() => resolve('still waiting'), 5000));
        Promise.race([both, waited]).then(done, (error) => done(String(error)));`);
      assert.deepEqual(outcome, [null, null]);
      assert.equal(paste('UTF8_STRING'), 'second');
      assert.equal(paste('text/html'), documentOf('<b>second</b>'));
    } finally {
      manager.kill();
    }
  });

  test('a source copy offers the markup as plain text only', async () => {
    assert.deepEqual(
      await invoke('copy_email_signature', { html, plain, sourceOnly: true }),
      resolved(),
    );
    assert.ok(!targets().includes('text/html'), targets().join(' '));
    assert.equal(paste('UTF8_STRING'), html);
  });

  test('an oversized signature is refused and the clipboard keeps what it had', async () => {
    await invoke('copy_email_signature', { html, plain, sourceOnly: false });
    for (const sourceOnly of [false, true]) {
      for (const args of [
        { html: 'a'.repeat(131073), plain },
        { html, plain: '가'.repeat(10923) },
      ]) {
        assert.deepEqual(
          await invoke('copy_email_signature', { ...args, sourceOnly }),
          refused('Signature too large'),
        );
      }
    }
    assert.equal(paste('text/html'), documentOf(html));
    assert.equal(paste('UTF8_STRING'), plain);
  });

  // Last of this group: the session's keyring stays locked, with no prompt to unlock it.
  test('a delete from a locked keyring fails and the token stays', async () => {
    assert.deepEqual(await invoke('store_refresh_token', { value: 'kept-token' }), resolved());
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
    assert.deepEqual(await invoke('delete_refresh_token'), refused('Cannot remove credential'));
    assert.equal(itemCount(), 1);
  });
});

describe('native commands with no Secret Service on the bus', () => {
  let bus;
  let shell;
  before(async () => {
    // A bus of its own with no service directories, so nothing can be activated on it either.
    bus = spawn(
      'dbus-daemon',
      [
        `--config-file=${join(repo, 'shell/tests/commands/fixtures/bare-session-bus.conf')}`,
        '--nofork',
        '--print-address=1',
      ],
      { stdio: ['ignore', 'pipe', 'ignore'] },
    );
    const [address] = await once(bus.stdout, 'data');
    shell = openProgram({ DBUS_SESSION_BUS_ADDRESS: address.toString().trim(), NO_AT_BRIDGE: '1' });
    await shell.open();
  });
  after(async () => {
    await shell?.close();
    bus?.kill();
  });

  test('the token commands answer that the vault is unavailable', async () => {
    const { invoke } = shell;
    const unavailable = refused('OS credential vault unavailable');
    assert.deepEqual(await invoke('store_refresh_token', { value: 'token' }), unavailable);
    assert.deepEqual(await invoke('read_refresh_token'), unavailable);
    assert.deepEqual(await invoke('delete_refresh_token'), unavailable);
    assert.deepEqual(await invoke('store_refresh_token', { value: '' }), refused('Invalid token'));
    // The clipboard does not depend on the bus.
    assert.deepEqual(
      await invoke('copy_email_signature', { html: '<b>x</b>', plain: 'x', sourceOnly: true }),
      resolved(),
    );
    assert.equal(paste('UTF8_STRING'), '<b>x</b>');
  });
});
