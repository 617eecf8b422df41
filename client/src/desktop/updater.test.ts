import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TarnwickGlobal } from './bridge';
import { createUpdaterAdapter, type DownloadEvent } from './updater';

type Answer = (args: Record<string, unknown>) => unknown;

/** The injected page object as the shell defines it, with scripted answers per operation. */
function installShell(answers: Record<string, Answer>) {
  const calls: [string, Record<string, unknown>][] = [];
  const channels = new Map<number, (payload: unknown) => void>();
  let nextChannel = 1;
  const shell: TarnwickGlobal = {
    apiOrigin: 'https://localhost:8443',
    invoke(command, args = {}) {
      const named = args as Record<string, unknown>;
      calls.push([command, named]);
      const answer = answers[command];
      if (!answer) return Promise.reject(`Command ${command} not allowed`);
      try {
        return Promise.resolve(answer(named));
      } catch (text) {
        return Promise.reject(text);
      }
    },
    channel(onMessage) {
      channels.set(nextChannel, onMessage);
      return nextChannel++;
    },
    closeChannel(id) {
      channels.delete(id);
    },
  };
  Object.defineProperty(window, '__TARNWICK__', { value: shell, configurable: true });
  return { calls, channels };
}

const offer = {
  rid: 7,
  currentVersion: '1.0.0',
  version: '1.1.0',
  date: null,
  body: '- 결재 화면 개선',
  rawJson: { version: 'v1.1.0' },
};

beforeEach(() => {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(
    'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)',
  );
});

afterEach(() => {
  Reflect.deleteProperty(window, '__TARNWICK__');
  vi.restoreAllMocks();
});

describe('updater adapter: environment', () => {
  it.each([
    ['the desktop shell', true, 'Mozilla/5.0 (X11; Linux x86_64)', true],
    ['a plain browser', false, 'Mozilla/5.0 (X11; Linux x86_64)', false],
    ['an iPad agent', true, 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', false],
    ['an Android agent', true, 'Mozilla/5.0 (Linux; android 14; Pixel 8)', false],
  ])('in %s, enabled is %s', (_where, inShell, agent, enabled) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    if (inShell) installShell({});
    expect(createUpdaterAdapter().enabled()).toBe(enabled);
  });

  it('reads the version and restarts through process control', async () => {
    const { calls } = installShell({ 'app.version': () => '1.0.0', 'process.restart': () => null });
    const adapter = createUpdaterAdapter();
    await expect(adapter.version()).resolves.toBe('1.0.0');
    await adapter.restart();
    expect(calls).toEqual([
      ['app.version', {}],
      ['process.restart', {}],
    ]);
  });
});

describe('updater adapter: check', () => {
  it('asks with the 15 s limit and answers nothing when current', async () => {
    const { calls } = installShell({ 'updater.check': () => null });
    await expect(createUpdaterAdapter().check()).resolves.toBeNull();
    expect(calls).toEqual([['updater.check', { timeoutMs: 15000 }]]);
  });

  it('turns an offer into a handle; absent notes read as empty', async () => {
    installShell({ 'updater.check': () => ({ ...offer, body: null }) });
    const update = await createUpdaterAdapter().check();
    expect(update).toMatchObject({ version: '1.1.0', body: '' });
  });

  it.each([
    [
      'the shell text',
      () => {
        throw 'error sending request for url';
      },
      'error sending request for url',
    ],
    ['a malformed answer', () => ({ rid: 'x', version: 1 }), 'Malformed update answer'],
  ])('fails with %s', async (_case, answer, message) => {
    installShell({ 'updater.check': answer });
    await expect(createUpdaterAdapter().check()).rejects.toThrow(message);
  });
});

describe('updater adapter: pending update', () => {
  it('downloads on a channel, forwards well-formed events, then installs and releases', async () => {
    let emit: (payload: unknown) => void = () => undefined;
    const shell = installShell({
      'updater.check': () => offer,
      'updater.download': (args) => {
        emit = shell.channels.get(args.onEvent as number) ?? emit;
        emit({ event: 'Started', data: { contentLength: 2048 } });
        emit({ event: 'Progress', data: { chunkLength: 1024 } });
        emit({ event: 'Progress', data: { chunkLength: 'lots' } });
        emit({ event: 'Paused' });
        emit({ event: 'Finished' });
        return 12;
      },
      'updater.install': () => null,
      'resource.close': () => null,
    });
    const update = await createUpdaterAdapter().check();
    const events: DownloadEvent[] = [];
    await update?.download((event) => events.push(event));

    expect(events).toEqual([
      { event: 'Started', data: { contentLength: 2048 } },
      { event: 'Progress', data: { chunkLength: 1024 } },
      { event: 'Finished' },
    ]);
    expect(shell.calls[1]).toEqual(['updater.download', { rid: 7, timeoutMs: 180000, onEvent: 1 }]);
    expect(shell.channels.size).toBe(0);

    await update?.install();
    await update?.close();
    expect(shell.calls.slice(2)).toEqual([
      ['updater.install', { rid: 7, packageRid: 12 }],
      ['resource.close', { rid: 12 }],
      ['resource.close', { rid: 7 }],
    ]);
  });

  it('closes the channel when the download fails and refuses to install without a package', async () => {
    const shell = installShell({
      'updater.check': () => offer,
      'updater.download': () => {
        throw 'signature verification failed';
      },
      'resource.close': () => null,
    });
    const update = await createUpdaterAdapter().check();
    await expect(update?.download(() => undefined)).rejects.toThrow(
      'signature verification failed',
    );
    expect(shell.channels.size).toBe(0);
    await expect(update?.install()).rejects.toThrow('No downloaded update');
    expect(shell.calls.map(([command]) => command)).not.toContain('updater.install');

    await update?.close();
    expect(shell.calls.at(-1)).toEqual(['resource.close', { rid: 7 }]);
  });
});
