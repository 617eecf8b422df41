import { createHmac } from 'node:crypto';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { startServer, type RunningServer, type ServerOptions } from '../src/server.ts';
import type { RoleName } from '@tarnwick/contract/auth';
import { DEFAULT_DEMO_PASSWORD, DEMO_MEMBERS, type DemoMember } from '../src/seed.ts';

export const PASSWORD = DEFAULT_DEMO_PASSWORD;
/** The demo member holding a role, with the authenticator key every demo member has. */
export function demoMember(role: RoleName): DemoMember & { totpSecret: string } {
  const found = DEMO_MEMBERS.find((member) => member.roles.includes(role));
  if (!found?.totpSecret) throw new Error(`no demo member with an authenticator for ${role}`);
  return { ...found, totpSecret: found.totpSecret };
}

export const CEO = demoMember('CEO');

/** A clock the tests move by hand, so expiry and authenticator steps never depend on waiting. */
export function testClock(start = Date.UTC(2026, 2, 2, 1, 0, 0)) {
  const clock = { now: start, advance: (ms: number) => (clock.now += ms) };
  return clock;
}

export const FIXTURE_DIST = new URL('./fixtures/dist', import.meta.url).pathname;

/**
 * One test-mode server for the whole file, put back to its seeded state (and the clock back to its
 * start) before every test through the server's own reset endpoint.
 */
export function withTestServer(options: ServerOptions = {}) {
  const start = testClock().now;
  const clock = testClock(start);
  let server: RunningServer | null = null;
  const context = {
    clock,
    get server(): RunningServer {
      if (!server) throw new Error('server not started');
      return server;
    },
    call: ((...args) => caller(context.server)(...args)) as ReturnType<typeof caller>,
    login: (email: string, otp: string, password = PASSWORD) =>
      context.call('POST', '/api/v1/auth/login', { body: { email, password, otp } }),
    code: (secret: string) => rfc6238(secret, clock.now),
  };
  beforeAll(async () => {
    server = await startServer({
      httpPort: 0,
      httpsPort: null,
      testMode: true,
      distDir: FIXTURE_DIST,
      now: () => clock.now,
      ...options,
    });
  });
  afterAll(async () => {
    await server?.close();
  });
  beforeEach(async () => {
    clock.now = start;
    if (options.testMode !== false) await context.call('POST', '/__test__/reset');
  });
  return context;
}

export interface Answer {
  status: number;
  headers: Headers;
  text: string;
  /** The parsed body, or undefined when it is not JSON. */
  json: unknown;
}

export function caller(server: RunningServer) {
  return async (
    method: string,
    path: string,
    options: { body?: unknown; token?: string; headers?: Record<string, string> } = {},
  ): Promise<Answer> => {
    const headers: Record<string, string> = { ...options.headers };
    if (options.body !== undefined) headers['Content-Type'] = 'application/json';
    if (options.token !== undefined) headers.Authorization = `Bearer ${options.token}`;
    const response = await fetch(`${server.httpUrl}${path}`, {
      method,
      headers,
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
    });
    const text = await response.text();
    let json: unknown;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: response.status, headers: response.headers, text, json };
  };
}

/**
 * RFC 6238 written out independently of the server's library, so the tests check the server
 * against the standard rather than against itself.
 */
export function rfc6238(secretBase32: string, time: number, digits = 6): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const char of secretBase32.replace(/=+$/, ''))
    bits += alphabet.indexOf(char).toString(2).padStart(5, '0');
  const key = Buffer.from((bits.match(/.{8}/g) ?? []).map((byte) => parseInt(byte, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(time / 1000 / 30)));
  const mac = createHmac('sha1', key).update(counter).digest();
  const offset = mac.readUInt8(mac.length - 1) & 0xf;
  const value = mac.readUInt32BE(offset) & 0x7fffffff;
  return String(value % 10 ** digits).padStart(digits, '0');
}
