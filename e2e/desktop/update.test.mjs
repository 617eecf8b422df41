// The shell updating itself end to end: an installed 1.0.0 bundle, the reference server offering a
// signed 1.0.1 package, and the page driving check, download, install and restart through the
// bridge in the real web view. A package signed with another key, or one whose program does not
// start here, must leave 1.0.0 in place.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { machine, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { SHELL_ORIGIN_PORT, startDevserver, waitForShellPort } from './devserver.mjs';
import { driverSession, program, repo, waitFor } from '../../shell/tests/integration/desktop.mjs';

const CURRENT = program('tarnwick-hq-automation');
const NEXT = program('tarnwick-hq-automation-next');
const SWAP = program('tarnwick-hq-swap');
const DEMO_KEY = join(repo, '.local/update-keys/minisign.key');
const PLATFORM = `linux-${machine()}-app`;

// Runs `invoke` in the page and reports the outcome as { ok, value } or { ok: false, error }.
const INVOKE = `
  const done = arguments[arguments.length - 1];
  window.__TARNWICK__.invoke(arguments[0], arguments[1]).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error: String(error) }));`;

// Downloads through a channel and answers with the events it saw, in order, besides the outcome.
const DOWNLOAD = `
  const done = arguments[arguments.length - 1];
  const bridge = window.__TARNWICK__;
  const events = [];
  const channel = bridge.channel((payload) => events.push(payload));
  bridge.invoke('updater.download', { rid: arguments[0], timeoutMs: 180000, onEvent: channel }).then(
    (value) => { bridge.closeChannel(channel); done({ ok: true, value, events }); },
    (error) => { bridge.closeChannel(channel); done({ ok: false, error: String(error), events }); });`;

// The compact panel once the client's own check has found the release, or null before.
const PANEL = `
  const panel = document.querySelector('.update-panel');
  const status = panel?.querySelector('.update-panel-status')?.textContent ?? '';
  return status === '새 버전 1.0.1을 사용할 수 있습니다.'
    ? { version: panel.querySelector('.update-panel-version').textContent }
    : null;`;

// Clicks the enabled button with this text, as a user would; false while there is none.
const CLICK = `
  const [selector, text] = arguments;
  const button = [...document.querySelectorAll(selector)].find(
    (candidate) => candidate.textContent.trim() === text && !candidate.disabled);
  button?.click();
  return Boolean(button);`;

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

async function startUpdateServer(updatesDir) {
  const { request, stop } = await startDevserver(['--updates-dir', updatesDir]);
  const api = async (method, path) => (await request(method, path)).json;
  return {
    clearCalls: () => api('DELETE', '/__test__/calls'),
    updateCalls: async () =>
      (await api('GET', '/__test__/calls')).items.filter((call) =>
        call.path.startsWith('/updates/hq/'),
      ),
    stop,
  };
}

/** An installed bundle laid out as a release unpacks: <folder>/tarnwick-hq/bin/{program, helper}. */
function bundle(folder, programFile) {
  const bin = join(folder, 'tarnwick-hq', 'bin');
  mkdirSync(bin, { recursive: true });
  for (const [from, name] of [
    [programFile, 'tarnwick-hq'],
    [SWAP, 'tarnwick-hq-swap'],
  ]) {
    copyFileSync(from, join(bin, name));
    chmodSync(join(bin, name), 0o755);
  }
  return join(bin, 'tarnwick-hq');
}

/**
 * Packs `programFile` as release `version` the way scripts/release-bundle does, signs it with
 * `secretKey` and writes the manifest naming it into `updatesDir`. Answers the package's size.
 */
function release({ work, updatesDir, programFile, version, secretKey }) {
  const stage = join(work, `stage-${version}`);
  bundle(stage, programFile);
  const name = `tarnwick-hq-${version}-linux-${machine()}.tar.gz`;
  const file = join(updatesDir, name);
  execFileSync('tar', [
    '--sort=name',
    '--owner=0',
    '--group=0',
    '--numeric-owner',
    '--format=gnu',
    '-C',
    stage,
    '-czf',
    file,
    'tarnwick-hq',
  ]);
  const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tversion:${version}\tfile:${name}\tplatform:${PLATFORM}`;
  execFileSync('minisign', [
    '-S',
    '-s',
    secretKey,
    '-m',
    file,
    '-x',
    `${file}.minisig`,
    '-t',
    comment,
  ]);
  const manifest = {
    version,
    notes: `Tarnwick HQ ${version}`,
    pub_date: new Date().toISOString().replace(/\.\d{3}Z$/, 'Z'),
    platforms: {
      [PLATFORM]: {
        url: `https://localhost:${SHELL_ORIGIN_PORT}/updates/hq/${name}`,
        signature: readFileSync(`${file}.minisig`).toString('base64'),
      },
    },
  };
  writeFileSync(join(updatesDir, 'latest.json'), JSON.stringify(manifest));
  return statSync(file).size;
}

/** The one process running `bin` (as the driver started it), by its executable link. */
function processRunning(bin) {
  const pids = readdirPids().filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === bin;
    } catch {
      return false;
    }
  });
  return pids.length === 1 ? pids[0] : null;
}

function readdirPids() {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * After a restart request: the same process now runs the bundle's new program file, and its
 * client's first update check (2 s after start) reaches the server as 1.0.1.
 */
async function assertRestartedAsNext(pid, bin, server) {
  // Before the install the old process runs the bundle's file too; only a new file tells.
  const next = sha256(NEXT);
  await waitFor(() => sha256(bin) === next, {
    timeout: 60000,
    interval: 250,
    what: 'the new program in the bundle',
  });
  await waitFor(() => alive(pid) && statSync(`/proc/${pid}/exe`).ino === statSync(bin).ino, {
    what: 'the same process to run the new bundle',
  });
  assert.equal(readlinkSync(`/proc/${pid}/exe`), bin);
  assert.equal(sha256(`/proc/${pid}/exe`), sha256(NEXT));
  // The old program's own first check may still land after the calls were cleared (it runs a
  // while after start, later on a loaded machine), so wait for the new program's check by name.
  await waitFor(
    async () =>
      (await server.updateCalls()).some(
        (call) => call.path === '/updates/hq/latest.json' && call.userAgent === 'Tarnwick-HQ/1.0.1',
      ),
    { timeout: 30000, what: "the restarted program's update check as 1.0.1" },
  );
}

describe('updating the installed shell from the reference server', () => {
  const work = mkdtempSync(join(tmpdir(), 'tarnwick-update-'));
  const updatesDir = join(work, 'updates');
  let server;

  before(async () => {
    for (const file of [CURRENT, NEXT, SWAP, DEMO_KEY]) {
      assert.ok(statSync(file, { throwIfNoEntry: false }), `${file} is missing: run make build`);
    }
    await waitForShellPort();
    mkdirSync(updatesDir);
    server = await startUpdateServer(updatesDir);
  });
  after(async () => {
    await server?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  // One installed 1.0.0 program under the driver; `body` gets the session, the bundle's program
  // path and the program's pid. Whatever is still running afterwards is ended here.
  async function withInstalled(name, body) {
    const folder = join(work, name);
    const bin = bundle(folder, CURRENT);
    const dataHome = join(folder, 'data');
    mkdirSync(dataHome);
    await server.clearCalls();
    const session = await driverSession(bin, [], { XDG_DATA_HOME: dataHome });
    const pid = await waitFor(() => processRunning(bin), { what: 'the installed program' });
    try {
      await body({ session, bin, pid, invoke: (c, a) => session.executeAsync(INVOKE, [c, a]) });
    } finally {
      await session.close();
      if (alive(pid)) {
        process.kill(pid, 'SIGTERM');
        await waitFor(() => !alive(pid), { what: 'the program to end' }).catch(() =>
          process.kill(pid, 'SIGKILL'),
        );
      }
    }
  }

  // The client checks on its own a while after it starts, and the updater runs one operation at a
  // time: on a loaded machine that check can land in the middle of the test's own check and
  // download. The test's check follows it, so nothing else runs during the download.
  async function checkAfterClients(invoke) {
    await waitFor(
      async () =>
        (await server.updateCalls()).some((call) => call.path === '/updates/hq/latest.json'),
      { what: "the client's own first check" },
    );
    return waitFor(
      async () => {
        const check = await invoke('updater.check', { timeoutMs: 15000 });
        return check.ok || !check.error.includes('Another update operation') ? check : null;
      },
      { timeout: 30000, interval: 250, what: "the client's own check to end" },
    );
  }

  test('checks, downloads with progress, installs and restarts as 1.0.1', async () => {
    const size = release({
      work,
      updatesDir,
      programFile: NEXT,
      version: '1.0.1',
      secretKey: DEMO_KEY,
    });
    await withInstalled('signed', async ({ session, bin, pid, invoke }) => {
      assert.deepEqual(await invoke('app.version'), { ok: true, value: '1.0.0' });

      const check = await checkAfterClients(invoke);
      assert.equal(check.ok, true, check.error);
      assert.equal(check.value.currentVersion, '1.0.0');
      assert.equal(check.value.version, '1.0.1');
      assert.equal(check.value.body, 'Tarnwick HQ 1.0.1');

      const download = await session.executeAsync(DOWNLOAD, [check.value.rid]);
      assert.equal(download.ok, true, download.error);
      const kinds = download.events.map((event) => event.event);
      assert.equal(kinds[0], 'Started');
      assert.equal(kinds.at(-1), 'Finished');
      assert.ok(
        kinds.slice(1, -1).every((kind) => kind === 'Progress') && kinds.length > 2,
        kinds.join(','),
      );
      assert.equal(download.events[0].data.contentLength, size);
      const received = download.events
        .filter((event) => event.event === 'Progress')
        .reduce((sum, event) => sum + event.data.chunkLength, 0);
      assert.equal(received, size);
      // Nothing is written to the installed program before install.
      assert.equal(sha256(bin), sha256(CURRENT));

      const install = await invoke('updater.install', {
        rid: check.value.rid,
        packageRid: download.value,
      });
      assert.deepEqual(install, { ok: true, value: null });
      assert.equal(sha256(bin), sha256(NEXT));
      // The running process keeps the old code until it restarts.
      assert.notEqual(statSync(`/proc/${pid}/exe`).ino, statSync(bin).ino);

      await server.clearCalls();
      // The process execs itself and never answers; the driver loses the page with it.
      session.executeAsync(INVOKE, ['process.restart', {}]).catch(() => {});
      await assertRestartedAsNext(pid, bin, server);
    });
  });

  test('the update panel on the sign-in card takes 1.0.0 to 1.0.1', async () => {
    release({ work, updatesDir, programFile: NEXT, version: '1.0.1', secretKey: DEMO_KEY });
    await withInstalled('panel', async ({ session, bin, pid }) => {
      const panel = await waitFor(() => session.execute(PANEL), {
        timeout: 30000,
        what: "the client's first check to offer 1.0.1",
      });
      assert.equal(panel.version, 'Tarnwick HQ 1.0.0');

      await waitFor(() => session.execute(CLICK, ['.update-panel button', '업데이트 다운로드']), {
        what: 'the download button',
      });
      await waitFor(() => session.execute(CLICK, ['.update-panel button', '재시작하여 설치']), {
        timeout: 60000,
        what: 'the downloaded, verified package',
      });
      await server.clearCalls();
      await waitFor(
        () => session.execute(CLICK, ['.update-confirm button', '저장 완료 · 업데이트 설치']),
        { what: 'the confirmation' },
      );
      await assertRestartedAsNext(pid, bin, server);
    });
  });

  test('a release whose program fails its start-up check is not installed; 1.0.0 runs on and says so in the panel', async () => {
    // Signed and whole, but its program cannot load on this machine.
    const broken = join(work, 'unloadable-program');
    writeFileSync(
      broken,
      '#!/bin/sh\necho "tarnwick-hq: error while loading shared libraries: libwebkit2gtk-4.1.so.0: cannot open shared object file" >&2\nexit 127\n',
    );
    release({ work, updatesDir, programFile: broken, version: '1.0.1', secretKey: DEMO_KEY });
    await withInstalled('start-check', async ({ session, bin, pid, invoke }) => {
      await waitFor(() => session.execute(PANEL), {
        timeout: 30000,
        what: "the client's first check to offer 1.0.1",
      });
      await waitFor(() => session.execute(CLICK, ['.update-panel button', '업데이트 다운로드']), {
        what: 'the download button',
      });
      await waitFor(() => session.execute(CLICK, ['.update-panel button', '재시작하여 설치']), {
        timeout: 60000,
        what: 'the downloaded, verified package',
      });
      await waitFor(
        () => session.execute(CLICK, ['.update-confirm button', '저장 완료 · 업데이트 설치']),
        { what: 'the confirmation' },
      );
      const status = await waitFor(
        () =>
          session.execute(
            `return document.querySelector('.update-panel [role="alert"]')?.textContent ?? null;`,
          ),
        { timeout: 60000, what: 'the failed install in the panel' },
      );
      assert.equal(
        status,
        '업데이트를 완료하지 못했습니다. 앱을 다시 열어 버전을 확인하고 재시도해 주세요.',
      );
      // The old program stays, whole and running, and nothing of the release is left beside it.
      assert.equal(sha256(bin), sha256(CURRENT));
      assert.equal(statSync(`/proc/${pid}/exe`).ino, statSync(bin).ino);
      assert.deepEqual(readdirSync(join(bin, '../../..')).sort(), ['data', 'tarnwick-hq']);
      assert.deepEqual(await invoke('app.version'), { ok: true, value: '1.0.0' });
      assert.ok(alive(pid));
    });
  });

  test('a package signed with another key is refused and 1.0.0 keeps running', async () => {
    const keys = join(work, 'other-key');
    mkdirSync(keys);
    execFileSync('minisign', [
      '-G',
      '-W',
      '-p',
      join(keys, 'minisign.pub'),
      '-s',
      join(keys, 'minisign.key'),
    ]);
    release({
      work,
      updatesDir,
      programFile: NEXT,
      version: '1.0.1',
      secretKey: join(keys, 'minisign.key'),
    });
    await withInstalled('other-key', async ({ session, bin, pid, invoke }) => {
      const check = await checkAfterClients(invoke);
      assert.equal(check.ok, true, check.error);
      assert.equal(check.value.version, '1.0.1');

      const download = await session.executeAsync(DOWNLOAD, [check.value.rid]);
      assert.equal(download.ok, false);
      assert.match(download.error, /signed with another key/);
      // Install is never reached: with no package handle there is nothing to install.
      assert.equal(sha256(bin), sha256(CURRENT));
      assert.equal(statSync(`/proc/${pid}/exe`).ino, statSync(bin).ino);
      assert.deepEqual(await invoke('app.version'), { ok: true, value: '1.0.0' });
      assert.deepEqual(await invoke('resource.close', { rid: check.value.rid }), {
        ok: true,
        value: null,
      });
      assert.ok(alive(pid));
    });
  });
});
