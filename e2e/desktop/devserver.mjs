// The reference server as the desktop tests need it: on the fixed HTTPS port the shell is built
// against (its workspace and update origin), in test mode, with its output kept in the test logs.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';

import { keepLog } from '../../scripts/test-logs.mjs';
import { repo, waitFor } from '../../shell/tests/integration/desktop.mjs';

/** The demo chief executive and the demo members' password, as the server seeds them. */
export const CEO_EMAIL = 'seojin.han@tarnwick.kr';
export const DEMO_PASSWORD = 'tarnwick-demo-2026';

/** The port of https://localhost / https://127.0.0.1 in the default build settings. */
export const SHELL_ORIGIN_PORT = 8443;

/** Whether nothing listens on the port, on IPv4 or IPv6 loopback. */
export async function portFree(port) {
  for (const host of ['127.0.0.1', '::1']) {
    const server = createServer();
    const outcome = await new Promise((done) => {
      server.once('error', (error) => done(error));
      server.listen(port, host, () => done(null));
    });
    if (outcome === null) {
      server.close();
      await once(server, 'close');
    } else if (outcome.code === 'EADDRINUSE') {
      return false;
    } else if (outcome.code !== 'EADDRNOTAVAIL' && outcome.code !== 'EAFNOSUPPORT') {
      throw outcome;
    }
  }
  return true;
}

/**
 * Waits a while for the shell's port: another run of the desktop tests may still hold it. What
 * holds it is never stopped from here.
 */
export async function waitForShellPort() {
  await waitFor(() => portFree(SHELL_ORIGIN_PORT), {
    timeout: 4 * 60_000,
    interval: 1000,
    what: `port ${SHELL_ORIGIN_PORT} to be free (the shell's workspace and update origin)`,
  });
}

/**
 * Starts the devserver on the shell's port; `request` answers { status, json } from its plain
 * HTTP side, where the test-mode endpoints are.
 */
export async function startDevserver(extraArgs = []) {
  const child = spawn(
    process.execPath,
    [
      '--import',
      'tsx',
      'devserver/src/main.ts',
      '--http-port',
      '0',
      '--https-port',
      String(SHELL_ORIGIN_PORT),
      '--test-mode',
      ...extraArgs,
    ],
    { cwd: repo, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  keepLog('devserver', child);
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  const exited = once(child, 'exit');
  let urls = null;
  for await (const line of createInterface({ input: child.stdout })) {
    if (line.startsWith('DEVSERVER_READY ')) {
      urls = JSON.parse(line.slice('DEVSERVER_READY '.length));
      break;
    }
  }
  if (!urls) throw new Error(`the devserver did not start:\n${errors}`);
  child.stdout.resume();
  return {
    urls,
    async request(method, path, body, token) {
      const headers = { 'Content-Type': 'application/json' };
      if (token) headers.Authorization = `Bearer ${token}`;
      const answer = await fetch(`${urls.http}${path}`, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: answer.status, json: await answer.json() };
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}
