import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { execFileSync } from 'node:child_process';
import { request as httpsRequest } from 'node:https';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { describe, expect, it } from 'vitest';
import { DEFAULT_CERT, startServer } from '../src/server.ts';
import { CEO, caller, FIXTURE_DIST, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

async function signIn() {
  const answer = await context.login(CEO.email, context.code(CEO.totpSecret));
  return (answer.json as { access_token: string }).access_token;
}

describe('fault injection', () => {
  it('answers 401 to the next N matching calls, then handles them again', async () => {
    const token = await signIn();
    await call('POST', '/__test__/faults', {
      body: { path: '/me', status: 401, times: 2, detail: '토큰이 만료되었습니다.' },
    });

    const statuses = [];
    for (let i = 0; i < 3; i += 1)
      statuses.push((await call('GET', '/api/v1/me', { token })).status);
    expect(statuses).toEqual([401, 401, 200]);
    expect((await call('GET', '/api/v1/settings', { token })).status).toBe(200);
  });

  it('matches a path and everything under it, or with `exact` that path alone', async () => {
    const token = await signIn();
    const statuses = async () =>
      Promise.all(
        ['/mail?folder=inbox', '/mail/queue', '/mailboxes'].map(
          async (path) => (await call('GET', `/api/v1${path}`, { token })).status,
        ),
      );
    await call('POST', '/__test__/faults', { body: { path: '/mail', status: 503, times: 9 } });
    expect(await statuses()).toEqual([503, 503, 503]);

    await call('DELETE', '/__test__/faults');
    await call('POST', '/__test__/faults', {
      body: { path: '/mail', exact: true, status: 503, times: 9 },
    });
    expect(await statuses()).toEqual([503, 200, 200]);
  });

  it.each([
    [
      'an error with a JSON detail',
      { status: 503, detail: '점검 중입니다.' },
      503,
      { detail: '점검 중입니다.' },
      'application/json; charset=utf-8',
    ],
    [
      'an error with a list detail',
      { status: 422, detail: [{ loc: ['body'], msg: 'x', type: 'y' }] },
      422,
      { detail: [{ loc: ['body'], msg: 'x', type: 'y' }] },
      'application/json; charset=utf-8',
    ],
    [
      'an error without JSON',
      { status: 502, body: '<h1>Bad gateway</h1>' },
      502,
      undefined,
      'text/plain; charset=utf-8',
    ],
    ['a success that is not JSON', { body: 'OK' }, 200, undefined, 'text/plain; charset=utf-8'],
  ])('injects %s', async (_, fault, status, json, type) => {
    const token = await signIn();
    await call('POST', '/__test__/faults', { body: { path: '/settings', ...fault } });

    const answer = await call('GET', '/hq-api/api/v1/settings', { token });

    expect(answer.status).toBe(status);
    expect(answer.json).toEqual(json);
    expect(answer.headers.get('content-type')).toBe(type);
  });

  it('delays a matching call without holding up the others', async () => {
    const token = await signIn();
    await call('POST', '/__test__/faults', {
      body: { path: '/me', method: 'GET', delay_ms: 1500 },
    });

    let slowDone = false;
    const slow = call('GET', '/api/v1/me', { token }).then((answer) => {
      slowDone = true;
      return answer.status;
    });
    // Other paths, and other methods on the same path, pass straight through meanwhile.
    expect((await call('GET', '/api/v1/settings', { token })).status).toBe(200);
    expect((await call('POST', '/api/v1/me', { token, body: {} })).status).toBe(405);
    expect(slowDone).toBe(false);
    expect(await slow).toBe(200);
  });

  it('forgets faults and calls on reset, and logs what the API received', async () => {
    await call('POST', '/__test__/faults', { body: { status: 500, times: 100 } });
    await call('POST', '/__test__/reset');
    await call('GET', '/api/v1/me?x=1', { token: 'abc' });

    expect((await call('GET', '/api/v1/me')).status).toBe(401);
    const calls = (await call('GET', '/__test__/calls')).json as { items: unknown[] };
    expect(calls.items).toEqual([
      expect.objectContaining({ method: 'GET', path: '/me?x=1', authorization: 'Bearer abc' }),
      expect.objectContaining({ method: 'GET', path: '/me', authorization: '' }),
    ]);
  });

  it('refuses a malformed fault', async () => {
    const answer = await call('POST', '/__test__/faults', { body: { status: 'soon' } });
    expect(answer.status).toBe(422);
  });

  it('hands out a login code that is still unused', async () => {
    const first = (await call('GET', `/__test__/otp?email=${CEO.email}`)).json as { code: string };
    expect((await context.login(CEO.email, first.code)).status).toBe(200);
    const second = (await call('GET', `/__test__/otp?email=${CEO.email}`)).json as { code: string };
    expect(second.code).not.toBe(first.code);
    expect((await context.login(CEO.email, second.code)).status).toBe(200);
  });
});

describe('serving', () => {
  it.each([
    ['/api/v1/nothing-here', 'GET', 404, { detail: '요청한 주소를 찾을 수 없습니다.' }],
    ['/hq-api/api/v1/me', 'DELETE', 405, { detail: '이 주소에서 지원하지 않는 요청입니다.' }],
    ['/api/v1/me', 'GET', 401, { detail: '로그인이 필요합니다.' }],
  ])('answers %s (%s) with %i and a JSON detail', async (path, method, status, body) => {
    const answer = await call(method, path);
    expect(answer.status).toBe(status);
    expect(answer.json).toEqual(body);
  });

  it('serves the built client at "/" and nothing outside its folder', async () => {
    const index = await call('GET', '/');
    expect(index.status).toBe(200);
    expect(index.headers.get('content-type')).toBe('text/html; charset=utf-8');
    expect(index.text).toContain('<title>fixture</title>');
    expect((await call('GET', '/assets/app-1234.js')).headers.get('cache-control')).toContain(
      'immutable',
    );

    const base = context.server.httpUrl;
    for (const path of [
      '/../secret.txt',
      '/%2e%2e/secret.txt',
      '/assets/..%2f..%2fsecret.txt',
      '/missing.js',
    ]) {
      const response = await rawGet(`${base}${path}`);
      expect(response, path).toEqual({ status: 404, body: 'Not found' });
    }
  });

  it('allows the shell origin across origins, and no other', async () => {
    const preflight = await call('OPTIONS', '/hq-api/api/v1/tasks', {
      headers: {
        Origin: 'tarnwick://localhost',
        'Access-Control-Request-Method': 'PATCH',
        'Access-Control-Request-Headers': 'authorization,content-type',
      },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe('tarnwick://localhost');
    expect(preflight.headers.get('access-control-allow-methods')).toBe(
      'GET, POST, PATCH, PUT, DELETE',
    );
    // A write's request key crosses origins too: the shell's retries depend on it.
    expect(preflight.headers.get('access-control-allow-headers')).toBe(
      'Authorization, Content-Type, Idempotency-Key',
    );

    const actual = await call('GET', '/hq-api/api/v1/me', {
      headers: { Origin: 'tarnwick://localhost' },
    });
    expect(actual.headers.get('access-control-allow-origin')).toBe('tarnwick://localhost');

    const foreign = await call('OPTIONS', '/api/v1/me', {
      headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'GET' },
    });
    expect(foreign.headers.get('access-control-allow-origin')).toBeNull();
  });
});

/** fetch() normalises "..", so traversal attempts go out through a raw request line. */
async function rawGet(url: string): Promise<{ status: number; body: string }> {
  const { hostname, port } = new URL(url);
  const path = url.slice(url.indexOf('/', 'http://'.length));
  const net = await import('node:net');
  const socket = net.connect(Number(port), hostname);
  socket.write(`GET ${path} HTTP/1.1\r\nHost: ${hostname}\r\nConnection: close\r\n\r\n`);
  let text = '';
  for await (const chunk of socket) text += String(chunk);
  const status = Number(text.split(' ')[1]);
  return { status, body: text.slice(text.indexOf('\r\n\r\n') + 4) };
}

describe('start-up', () => {
  it('serves no test endpoints outside test mode', async () => {
    const server = await startServer({ httpPort: 0, httpsPort: null, distDir: FIXTURE_DIST });
    try {
      expect((await caller(server)('GET', '/__test__/calls')).status).toBe(404);
    } finally {
      await server.close();
    }
  });

  it('serves HTTPS with the machine certificate, valid for localhost and 127.0.0.1', async () => {
    execFileSync(new URL('../../scripts/dev-cert', import.meta.url).pathname);
    const server = await startServer({ httpPort: 0, httpsPort: 0, distDir: FIXTURE_DIST });
    try {
      const port = Number(new URL(String(server.httpsUrl)).port);
      const ca = readFileSync(DEFAULT_CERT);
      for (const host of ['localhost', '127.0.0.1']) {
        const status = await new Promise<number>((resolve, reject) => {
          const request = httpsRequest(
            {
              host: '127.0.0.1',
              servername: host === 'localhost' ? host : undefined,
              port,
              path: '/hq-api/api/v1/me',
              ca,
              headers: { Host: `${host}:${port}` },
            },
            (response) => {
              response.resume();
              resolve(response.statusCode ?? 0);
            },
          );
          request.on('error', reject);
          request.end();
        });
        expect(status, host).toBe(401);
      }
    } finally {
      await server.close();
    }
  });

  it('runs from the command line on free ports and says where', async () => {
    // Node itself, not npx: a signal to npx would not reach the server it started.
    const args = [
      '--import',
      'tsx',
      'src/main.ts',
      '--http-port',
      '0',
      '--no-https',
      '--test-mode',
    ];
    const child = spawn(process.execPath, args, {
      cwd: new URL('..', import.meta.url).pathname,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let errors = '';
    child.stderr.on('data', (chunk: Buffer) => (errors += chunk.toString()));
    try {
      const { ready, banner } = await readyLine(createInterface({ input: child.stdout })).catch(
        (error: unknown) => {
          throw new Error(`${String(error)}\nstderr:\n${errors}`);
        },
      );
      expect(ready.https).toBeNull();
      expect(banner).toContain(CEO.email);
      expect(banner).toContain(CEO.totpSecret);
      const response = await fetch(`${ready.http}/api/v1/me`);
      expect(response.status).toBe(401);
    } finally {
      child.kill('SIGTERM');
      await once(child, 'exit');
    }
  }, 30_000);
});

async function readyLine(lines: AsyncIterable<string>) {
  const banner: string[] = [];
  for await (const line of lines) {
    if (line.startsWith('DEVSERVER_READY ')) {
      const ready = JSON.parse(line.slice('DEVSERVER_READY '.length)) as {
        http: string;
        https: string | null;
      };
      return { ready, banner: banner.join('\n') };
    }
    banner.push(line);
  }
  throw new Error(`the server ended before it was ready:\n${banner.join('\n')}`);
}
