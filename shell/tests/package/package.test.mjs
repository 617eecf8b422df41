// The Debian package as a person installs it: built by scripts/package from the shell build,
// checked by the distribution's own tools, and the program unpacked from it started on a private
// display. The bundle must have the shape the signed update swaps as a whole.
import assert from 'node:assert/strict';
import { execFile as execFileCallback, spawn } from 'node:child_process';
import {
  existsSync,
  lstatSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  realpathSync,
  rmSync,
  statSync,
} from 'node:fs';
import { machine, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startDevserver, waitForShellPort } from '../../../e2e/desktop/devserver.mjs';
import { waitFor } from '../integration/desktop.mjs';

const execFile = promisify(execFileCallback);
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const buildDir = process.env.TARNWICK_SHELL_BUILD ?? resolve(repo, 'build/shell');
const appId = 'com.tarnwick.hq';
const bundle = 'opt/tarnwick-hq';
const iconSizes = [16, 24, 32, 48, 64, 128, 256, 512];

// Runs a tool to its end and answers its exit code with everything it printed, for the
// assertion message.
async function run(command, args, options = {}) {
  try {
    const { stdout, stderr } = await execFile(command, args, {
      maxBuffer: 16 << 20,
      ...options,
    });
    return { code: 0, output: stdout + stderr };
  } catch (error) {
    if (typeof error.code !== 'number') throw error;
    return { code: error.code, output: `${error.stdout ?? ''}${error.stderr ?? ''}` };
  }
}

let deb;
let root;

before(async () => {
  const built = await run(join(repo, 'scripts/package'), [buildDir], { cwd: repo });
  assert.equal(built.code, 0, built.output);
  deb = /^package: (.+\.deb)$/m.exec(built.output)?.[1];
  assert.ok(deb && existsSync(deb), `scripts/package named no package:\n${built.output}`);
  root = mkdtempSync(join(tmpdir(), 'tarnwick-package-'));
  const extracted = await run('dpkg-deb', ['-x', deb, root]);
  assert.equal(extracted.code, 0, extracted.output);
});

after(() => {
  if (root) rmSync(root, { recursive: true, force: true });
});

describe('the package passes the distribution checks', () => {
  test('desktop-file-validate accepts the desktop entry', async () => {
    const file = join(root, 'usr/share/applications', `${appId}.desktop`);
    const result = await run('desktop-file-validate', [file]);
    // It prints hints and warnings too; only a clean run passes.
    assert.deepEqual(result, { code: 0, output: '' });
  });

  test('appstreamcli validate accepts the metainfo', async () => {
    const file = join(root, 'usr/share/metainfo', `${appId}.metainfo.xml`);
    const result = await run('appstreamcli', ['validate', '--no-net', file]);
    assert.equal(result.code, 0, result.output);
  });

  test('lintian reports no error', async () => {
    const result = await run('lintian', ['--allow-root', deb]);
    const errors = result.output.split('\n').filter((line) => line.startsWith('E:'));
    assert.deepEqual(errors, [], result.output);
  });
});

describe('what the package installs', () => {
  test('the bundle holds only bin/ with the program and its install helper', () => {
    // An update package brings bin/ alone, and the swap refuses one that would lose files.
    assert.deepEqual(readdirSync(join(root, bundle)), ['bin']);
    assert.deepEqual(readdirSync(join(root, bundle, 'bin')).sort(), [
      'tarnwick-hq',
      'tarnwick-hq-swap',
    ]);
    for (const name of ['tarnwick-hq', 'tarnwick-hq-swap']) {
      const { mode } = statSync(join(root, bundle, 'bin', name));
      assert.equal(mode & 0o777, 0o755, name);
    }
  });

  test('the package brings what the web process sandbox and the libraries loaded on first use need', async () => {
    const depends = (await run('dpkg-deb', ['-f', deb, 'Depends'])).output;
    for (const name of [
      'bubblewrap',
      'xdg-dbus-proxy',
      'libcurl4',
      'libarchive13',
      'libsodium23',
      'libayatana-appindicator3-1',
      'libnotify4',
    ]) {
      assert.match(depends, new RegExp(`(^|, )${name}(,|$| )`, 'm'), depends);
    }
  });

  test('pkexec asks for the install helper with an action of its own', async () => {
    const file = join(root, 'usr/share/polkit-1/actions', `${appId}.policy`);
    // Against polkit's own document type where polkit is installed.
    const dtd = '/usr/share/polkit-1/policyconfig-1.dtd';
    const lint = await run('xmllint', [
      '--noout',
      ...(existsSync(dtd) ? ['--dtdvalid', dtd] : []),
      file,
    ]);
    assert.deepEqual(lint, { code: 0, output: '' });
    const policy = readFileSync(file, 'utf8');
    // pkexec chooses the action whose path is the program it runs: the helper in the bundle.
    const paths = [
      ...policy.matchAll(/key="org\.freedesktop\.policykit\.exec\.path">([^<]*)</g),
    ].map((match) => match[1]);
    assert.deepEqual(paths, [`/${bundle}/bin/tarnwick-hq-swap`]);
    assert.ok(existsSync(join(root, paths[0])));
    assert.match(
      policy,
      new RegExp(`<action id="${appId.replaceAll('.', '\\.')}\\.install-update">`),
    );
    assert.match(policy, /<message>[^<]*update of Tarnwick HQ into \/opt\/tarnwick-hq<\/message>/);
    assert.match(policy, /<allow_active>auth_admin<\/allow_active>/);
  });

  test('the launcher in /usr/bin leads to the bundle, where the program finds itself', () => {
    const launcher = join(root, 'usr/bin/tarnwick-hq');
    assert.ok(lstatSync(launcher).isSymbolicLink());
    assert.equal(readlinkSync(launcher), `/${bundle}/bin/tarnwick-hq`);
  });

  test('the desktop entry, metainfo and icons name each other', () => {
    const entry = readFileSync(join(root, 'usr/share/applications', `${appId}.desktop`), 'utf8');
    assert.match(entry, /^Exec=tarnwick-hq$/m);
    assert.match(entry, new RegExp(`^Icon=${appId.replaceAll('.', '\\.')}$`, 'm'));
    const metainfo = readFileSync(
      join(root, 'usr/share/metainfo', `${appId}.metainfo.xml`),
      'utf8',
    );
    assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${appId}.desktop<`));

    const icons = join(root, 'usr/share/icons/hicolor');
    for (const size of iconSizes) {
      const png = readFileSync(join(icons, `${size}x${size}/apps/${appId}.png`));
      // The IHDR chunk: width and height right after the signature and chunk header.
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${size} px`);
    }
    const svg = readFileSync(join(icons, `scalable/apps/${appId}.svg`), 'utf8');
    assert.equal(svg, readFileSync(join(repo, 'client/brand-source/symbol.svg'), 'utf8'));
  });
});

test('the program unpacked from the package passes --smoke-test on a private display', async () => {
  const program = join(root, bundle, 'bin/tarnwick-hq');
  const result = await run(
    join(repo, 'scripts/with-desktop-session'),
    ['timeout', '--kill-after=5', '60', program, '--smoke-test'],
    // The session keeps its own home and data folders, so nothing of the user's is touched.
    { env: { ...process.env, TARNWICK_IN_SESSION: '' } },
  );
  assert.equal(result.code, 0, result.output);
});

describe('the package on a machine other than the one that built it', () => {
  const executables = () =>
    ['tarnwick-hq', 'tarnwick-hq-swap'].map((name) => join(root, bundle, 'bin', name));

  test('no executable names a path of the build tree', () => {
    // Such a path names nothing on another machine, or whatever someone put there.
    const treePaths = [...new Set([repo, realpathSync(repo), realpathSync(buildDir)])];
    for (const file of executables()) {
      const bytes = readFileSync(file);
      for (const path of treePaths) {
        assert.equal(bytes.indexOf(path), -1, `${file} names ${path}`);
      }
    }
  });

  test('a build with the demo key or certificate says so in --version and the description', async () => {
    const demo = existsSync(join(repo, '.local/update-keys/minisign.pub'));
    const version = await run(join(root, bundle, 'bin/tarnwick-hq'), ['--version']);
    assert.equal(version.code, 0, version.output);
    assert.match(version.output, /^Tarnwick HQ \d+\.\d+\.\d+\n/);
    const description = await run('dpkg-deb', ['-f', deb, 'Description']);
    for (const text of [version.output, description.output.replace(/\n /g, ' ')]) {
      assert.equal(/demo update key/.test(text), demo, text);
    }
  });

  test("the packaged program reaches the update manifest where the checkout's .local/ is absent", async (t) => {
    // A private mount namespace lays an empty folder over .local/ for the program alone; the
    // devserver outside it keeps its certificate.
    const probe = await run('unshare', ['--mount', 'true']);
    if (probe.code !== 0) {
      t.skip(`cannot make a mount namespace here (unshare --mount: ${probe.output.trim()})`);
      return;
    }
    await waitForShellPort();
    const updatesDir = mkdtempSync(join(tmpdir(), 'tarnwick-package-updates-'));
    const server = await startDevserver(['--updates-dir', updatesDir]);
    const hide = 'mount -t tmpfs tmpfs "$0" && exec "$@"';
    const child = spawn(
      'unshare',
      [
        '--mount',
        '--propagation',
        'private',
        'sh',
        '-c',
        hide,
        join(repo, '.local'),
        join(repo, 'scripts/with-desktop-session'),
        'timeout',
        '--kill-after=5',
        '90',
        join(root, bundle, 'bin/tarnwick-hq'),
      ],
      { env: { ...process.env, TARNWICK_IN_SESSION: '' }, detached: true, stdio: 'ignore' },
    );
    try {
      const calls = await waitFor(
        async () => {
          const { json } = await server.request('GET', '/__test__/calls');
          const seen = json.items.filter((call) => call.path === '/updates/hq/latest.json');
          return seen.length > 0 && seen;
        },
        { timeout: 60000, interval: 500, what: "the packaged program's update check" },
      );
      const version = (await run('dpkg-deb', ['-f', deb, 'Version'])).output.trim();
      assert.equal(calls[0].userAgent, `Tarnwick-HQ/${version}`);
    } finally {
      process.kill(-child.pid, 'SIGTERM');
      await server.stop();
      rmSync(updatesDir, { recursive: true, force: true });
    }
  });
});

describe('an update installed in the app into the installed package', () => {
  // The packaged helper works on the system's own dpkg database, so the test gives it one of its
  // own: a private mount namespace lays throwaway layers over /opt, /usr and /var, and nothing
  // outside it sees the installs.
  const isolated = [
    'set -e',
    'for folder in opt usr var; do',
    '  mkdir -p "$0/$folder/upper" "$0/$folder/work"',
    '  mount -t overlay overlay -o "lowerdir=/$folder,upperdir=$0/$folder/upper,workdir=$0/$folder/work" "/$folder"',
    'done',
    'exec "$@"',
  ].join('\n');
  let work;
  let unavailable;
  let version;
  let next;
  let entry;
  let nextDeb;

  before(
    async () => {
      if (process.getuid() !== 0) {
        unavailable = 'installing a package needs root';
        return;
      }
      work = mkdtempSync(join(tmpdir(), 'tarnwick-package-dpkg-'));
      const probe = await run('unshare', [
        ...['--mount', '--propagation', 'private', 'sh', '-c', isolated],
        ...[join(work, 'probe'), 'true'],
      ]);
      if (probe.code !== 0) {
        unavailable = `cannot lay private layers over the system here: ${probe.output.trim()}`;
        return;
      }
      version = (await run('dpkg-deb', ['-f', deb, 'Version'])).output.trim();
      const [major, minor, patch] = version.split(/[.+-]/).map(Number);
      next = `${major}.${minor}.${patch + 1}`;
      // The next release as the release tooling makes it, signed with the key the package
      // trusts; a build of its own, hence the hook's longer limit.
      const out = join(work, 'updates');
      const released = await run(
        join(repo, 'scripts/release-bundle'),
        ['--version', next, '--build-dir', buildDir, '--out', out],
        { cwd: repo },
      );
      assert.equal(released.code, 0, released.output);
      const manifest = JSON.parse(readFileSync(join(out, 'hq/latest.json'), 'utf8'));
      entry = manifest.platforms[`linux-${machine()}-deb`];
      assert.ok(entry, JSON.stringify(manifest));
      nextDeb = join(out, 'hq', entry.url.split('/').pop());
    },
    { timeout: 25 * 60000 },
  );

  after(() => {
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test('goes through dpkg: dpkg -l names the new version and dpkg --verify is clean', async (t) => {
    if (unavailable) {
      t.skip(unavailable);
      return;
    }
    assert.equal((await run('dpkg-deb', ['-f', nextDeb, 'Version'])).output.trim(), next);
    // What pkexec runs for the program: the installed helper, as root, the package on its input.
    const steps = [
      'dpkg -i "$1" >/dev/null',
      'echo "before: $(dpkg-query -W -f=\'${Version} ${db:Status-Abbrev}\' tarnwick-hq)"',
      'if /opt/tarnwick-hq/bin/tarnwick-hq-swap /opt/tarnwick-hq "$2" "$3" <"$4"; then echo "helper: done"; fi',
      'echo "after: $(dpkg-query -W -f=\'${Version} ${db:Status-Abbrev}\' tarnwick-hq)"',
      'echo "verify: [$(dpkg --verify tarnwick-hq 2>&1)]"',
      'echo "leftovers: [$(ls -A /opt | grep \'^\\.tarnwick-hq\' || true)]"',
      'tarnwick-hq --version | head -n 1',
    ].join('\n');
    const updated = await run('unshare', [
      ...['--mount', '--propagation', 'private', 'sh', '-c', isolated, join(work, 'layers')],
      ...['sh', '-c', steps, 'steps', deb, next, entry.signature, nextDeb],
    ]);
    assert.equal(updated.code, 0, updated.output);
    assert.equal(
      updated.output,
      [
        `before: ${version} ii `,
        'helper: done',
        `after: ${next} ii `,
        'verify: []',
        'leftovers: []',
        `Tarnwick HQ ${next}`,
        '',
      ].join('\n'),
    );
  });
});
