import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { startServer } from '../src/server.ts';
import { withTestServer } from './helpers.ts';

// A folder laid out like scripts/release-bundle's output, with a file beside it that must stay out
// of reach.
const root = mkdtempSync(join(tmpdir(), 'devserver-updates-'));
const folder = join(root, 'hq');
mkdirSync(join(folder, 'nested'), { recursive: true });
const manifest = { version: '1.0.1', url: 'https://localhost:8443/updates/hq/p.tar.gz' };
writeFileSync(join(folder, 'latest.json'), JSON.stringify(manifest));
const packageBytes = Buffer.from([0x1f, 0x8b, 0x08, 0x00, 0xff, 0x00, 0x7f]);
// The release's bundle and its Debian package, for copies installed either way.
const packageNames = [
  'tarnwick-hq-1.0.1+build.7-linux-x86_64.tar.gz',
  'tarnwick-hq_1.0.1_amd64.deb',
];
for (const name of packageNames) writeFileSync(join(folder, name), packageBytes);
writeFileSync(join(folder, 'nested', 'inner.json'), '{}');
writeFileSync(join(root, 'secret.json'), '{"secret":true}');

const context = withTestServer({ updatesDir: folder });
const { call } = context;

describe('the update files under /updates/hq/', () => {
  it('serves the manifest as JSON and each package as its exact bytes', async () => {
    const listed = await call('GET', '/updates/hq/latest.json');
    expect(listed.status).toBe(200);
    expect(listed.headers.get('content-type')).toMatch(/^application\/json/);
    expect(listed.json).toEqual(manifest);

    for (const name of packageNames) {
      const response = await fetch(`${context.server.httpUrl}/updates/hq/${name}`);
      expect(response.status).toBe(200);
      expect(response.headers.get('content-type')).toBe('application/octet-stream');
      expect(response.headers.get('content-length')).toBe(String(packageBytes.length));
      expect(Buffer.from(await response.arrayBuffer())).toEqual(packageBytes);
    }
  });

  it('answers "no update" while no manifest is published', async () => {
    const empty = mkdtempSync(join(tmpdir(), 'devserver-no-updates-'));
    const bare = await startServer({ updatesDir: empty, httpsPort: null, httpPort: 0 });
    try {
      const response = await fetch(`${bare.httpUrl}/updates/hq/latest.json`);
      expect(response.status).toBe(204);
      expect(await response.text()).toBe('');
      expect((await fetch(`${bare.httpUrl}/updates/hq/p.tar.gz`)).status).toBe(404);
    } finally {
      await bare.close();
    }
  });

  it.each([
    ['a missing file', '/updates/hq/missing.json'],
    ['the folder itself', '/updates/hq/'],
    ['a sub-folder', '/updates/hq/nested'],
    ['a file inside a sub-folder', '/updates/hq/nested/inner.json'],
    ['an encoded separator into a sub-folder', '/updates/hq/nested%2Finner.json'],
    ['an encoded parent reference', '/updates/hq/..%2Fsecret.json'],
    ['a doubly encoded parent reference', '/updates/hq/%252e%252e%252fsecret.json'],
    ['a hidden name', '/updates/hq/.latest.json'],
    ['dots alone', '/updates/hq/%2e%2e'],
    ['a backslash', '/updates/hq/..%5Csecret.json'],
    ['a NUL byte', '/updates/hq/latest.json%00'],
  ])('answers 404 to %s', async (_case, path) => {
    const answer = await call('GET', path);
    expect(answer.status).toBe(404);
    expect(answer.text).not.toContain('secret');
  });

  it('refuses writes', async () => {
    expect((await call('POST', '/updates/hq/latest.json', { body: {} })).status).toBe(405);
    expect((await call('PUT', '/updates/hq/new.json', { body: {} })).status).toBe(405);
  });

  it('logs each request with its user agent in test mode', async () => {
    await call('GET', '/updates/hq/latest.json', {
      headers: { 'User-Agent': 'Tarnwick-HQ/1.0.1' },
    });
    await call('GET', '/updates/hq/missing.json', { headers: { 'User-Agent': 'probe' } });
    const calls = (await call('GET', '/__test__/calls')).json as { items: unknown[] };
    expect(calls.items).toEqual([
      expect.objectContaining({
        method: 'GET',
        path: '/updates/hq/latest.json',
        userAgent: 'Tarnwick-HQ/1.0.1',
      }),
      expect.objectContaining({ path: '/updates/hq/missing.json', userAgent: 'probe' }),
    ]);
  });
});
