// The web process, which parses what servers send, in WebKit's sandbox: namespaces of its own made
// by bubblewrap. Where a machine cannot make them the shell says so and runs as before.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { mainWindow, program, start, stop, waitFor } from './desktop.mjs';

// WebKit keeps the IPC namespace, which X11 shared memory needs.
const NAMESPACES = ['mnt', 'pid', 'net', 'uts'];
const WITHOUT_SANDBOX = /^tarnwick-hq: the web content runs without its sandbox: /gm;

/** Whether bubblewrap can make the namespaces WebKit asks for on this machine, and if not why. */
async function bubblewrapWorks() {
  const args = ['--unshare-pid', '--unshare-net', '--unshare-uts'];
  args.push('--die-with-parent', '--ro-bind', '/', '/', '--proc', '/proc', '--dev', '/dev', 'true');
  try {
    await promisify(execFile)('/usr/bin/bwrap', args);
    return { works: true };
  } catch (error) {
    return { works: false, why: `${error.stderr ?? ''}`.trim() || String(error) };
  }
}

/** Every process below `pid`, from the parent links in /proc. */
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      // The command name may hold spaces and parentheses: the parent follows the last ')'.
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  for (let queue = [pid]; queue.length > 0;) {
    const next = children.get(queue.shift()) ?? [];
    found.push(...next);
    queue.push(...next);
  }
  return found;
}

const commandName = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};
const namespaces = (pid) =>
  Object.fromEntries(NAMESPACES.map((name) => [name, readlinkSync(`/proc/${pid}/ns/${name}`)]));

describe('the web process sandbox', () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-sandbox-'));
  const env = { XDG_DATA_HOME: dataHome };
  after(() => rmSync(dataHome, { recursive: true, force: true }));

  test('the web process runs in namespaces of its own', async (t) => {
    const bubblewrap = await bubblewrapWorks();
    if (!bubblewrap.works) {
      t.skip(`bubblewrap cannot make namespaces on this machine: ${bubblewrap.why}`);
      return;
    }
    const shell = start([], { env });
    try {
      await mainWindow(shell.pid);
      // "WebKitWebProcess", cut to the 15 characters the kernel keeps.
      const web = await waitFor(
        () => descendants(shell.pid).find((pid) => commandName(pid) === 'WebKitWebProces'),
        { what: 'the web process' },
      );
      const own = namespaces(shell.pid);
      const sandboxed = namespaces(web);
      for (const name of NAMESPACES) {
        assert.notEqual(sandboxed[name], own[name], `the web process shares the ${name} namespace`);
      }
      // And a system call filter of WebKit's own (mode 2).
      assert.match(readFileSync(`/proc/${web}/status`, 'utf8'), /^Seccomp:\s+2$/m);
      assert.doesNotMatch(shell.stderrText, WITHOUT_SANDBOX);
    } finally {
      await stop(shell);
    }
  });

  test('the page loads in the sandbox', async () => {
    // --smoke-test ends with status 0 once the entry page has finished loading.
    const shell = start(['--smoke-test'], { env });
    const { code } = await shell.exited;
    assert.equal(code, 0, shell.stderrText);
  });

  test('--version tells the person whether the web content runs in its sandbox', async (t) => {
    const bubblewrap = await bubblewrapWorks();
    const { stdout } = await promisify(execFile)(program(), ['--version']);
    assert.match(
      stdout,
      bubblewrap.works
        ? /^Web content sandbox: on \(bubblewrap namespaces and a system-call filter\)$/m
        : /^Web content sandbox: OFF, the web content runs with this user's rights: /m,
    );
    if (process.getuid() !== 0) {
      t.skip('only a root run can be denied the namespaces (setpriv --bounding-set -sys_admin)');
      return;
    }
    const denied = await promisify(execFile)('setpriv', [
      '--bounding-set',
      '-sys_admin',
      program(),
      '--version',
    ]);
    assert.match(
      denied.stdout,
      /^Web content sandbox: OFF, the web content runs with this user's rights: bubblewrap cannot make namespaces here \(bwrap: .+\)$/m,
    );
  });

  test('where the namespaces cannot be made, it says so once and runs as before', async (t) => {
    // Root without CAP_SYS_ADMIN: bubblewrap can make no namespace. Another user keeps
    // unprivileged user namespaces, which no capability set here takes away.
    if (process.getuid() !== 0) {
      t.skip('only a root run can be denied the namespaces (setpriv --bounding-set -sys_admin)');
      return;
    }
    const shell = start(['--bounding-set', '-sys_admin', program(), '--smoke-test'], {
      program: 'setpriv',
      env,
    });
    const { code } = await shell.exited;
    assert.equal(code, 0, shell.stderrText);
    const said = shell.stderrText.match(WITHOUT_SANDBOX) ?? [];
    assert.equal(said.length, 1, shell.stderrText);
    assert.match(shell.stderrText, /bubblewrap cannot make namespaces here \(bwrap: .+\)/);
  });
});
