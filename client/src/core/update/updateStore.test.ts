import { beforeEach, describe, expect, it } from 'vitest';
import { FakeUpdater, settle } from './fakeUpdater';
import { createUpdateStore, progressFigure, type UpdateStore } from './updateStore';

const MB = 1048576;

let shell: FakeUpdater;
let store: UpdateStore;

beforeEach(() => {
  shell = new FakeUpdater();
  store = createUpdateStore(shell);
});

/** Drives a fresh store to "available" with the given offer. */
async function offered(version = '1.1.0', body = '- 결재 화면 개선') {
  const update = shell.offer(version, body);
  const done = store.check();
  await settle();
  shell.answer(update);
  await done;
  return update;
}

async function downloaded() {
  const update = await offered();
  const done = store.download();
  update.downloads[0]?.resolve();
  await done;
  return update;
}

describe('update store: stage machine', () => {
  it('starts idle with the built-in version and nothing offered', () => {
    expect(store.getState()).toEqual({
      updateStage: 'idle',
      currentVersion: '1.0.0',
      nextVersion: '',
      notes: '',
      received: 0,
      total: 0,
      error: '',
      dismissed: false,
    });
  });

  it('checks, offers, downloads with progress, installs and restarts', async () => {
    shell.runningVersion = '1.0.2';
    const update = shell.offer('1.1.0', '- 결재 화면 개선');
    const checking = store.check();
    expect(store.getState().updateStage).toBe('checking');
    await settle();
    shell.answer(update);
    await checking;
    expect(store.getState()).toMatchObject({
      updateStage: 'available',
      currentVersion: '1.0.2',
      nextVersion: '1.1.0',
      notes: '- 결재 화면 개선',
    });

    const downloading = store.download();
    expect(store.getState().updateStage).toBe('downloading');
    update.progress({ event: 'Started', data: { contentLength: 2 * MB } });
    update.progress({ event: 'Progress', data: { chunkLength: MB / 2 } });
    update.progress({ event: 'Progress', data: { chunkLength: MB / 2 } });
    update.progress({ event: 'Finished' });
    expect(store.getState()).toMatchObject({ received: MB, total: 2 * MB });
    update.downloads[0]?.resolve();
    await downloading;
    expect(store.getState().updateStage).toBe('ready');

    void store.install();
    expect(store.getState().updateStage).toBe('installing');
    update.installs[0]?.resolve();
    await settle();
    expect(shell.restarts).toBe(1);
    expect(store.getState().updateStage).toBe('installing');
    expect(update.closes).toBe(0);
  });

  it('reports "latest" when the shell offers nothing, and clears an earlier error', async () => {
    const failing = store.check();
    await settle();
    shell.answer(new Error('error sending request'));
    await failing;
    expect(store.getState()).toMatchObject({
      updateStage: 'error',
      error: '업데이트를 확인하지 못했습니다. 네트워크 연결을 확인하고 다시 시도해 주세요.',
    });

    const retry = store.check();
    expect(store.getState().error).toBe('');
    await settle();
    shell.answer(null);
    await retry;
    expect(store.getState()).toMatchObject({ updateStage: 'latest', nextVersion: '', notes: '' });
  });

  it('shows the fixed check text, not the shell cause, when the version cannot be read', async () => {
    shell.version = () => Promise.reject('Forbidden');
    await store.check();
    expect(store.getState()).toMatchObject({
      updateStage: 'error',
      error: '업데이트를 확인하지 못했습니다. 네트워크 연결을 확인하고 다시 시도해 주세요.',
    });
    expect(shell.log).not.toContain('check');
  });

  it('closes the handle of the earlier check before asking again', async () => {
    const first = await offered('1.1.0');
    const second = shell.offer('1.2.0');
    const again = store.check();
    await settle();
    expect(shell.log).toEqual(['version', 'check', 'close 1.1.0', 'version', 'check']);
    shell.answer(second);
    await again;
    expect(first.closes).toBe(1);
    expect(store.getState().nextVersion).toBe('1.2.0');
  });

  it('still checks when the earlier handle cannot be released', async () => {
    const first = await offered('1.1.0');
    first.closeFails = true;
    const again = store.check();
    await settle();
    shell.answer(null);
    await again;
    expect(store.getState().updateStage).toBe('latest');
  });

  it('drops the handle after a failed download, so the way on is a new check', async () => {
    const update = await offered();
    const done = store.download();
    update.progress({ event: 'Started', data: { contentLength: MB } });
    update.downloads[0]?.reject('signature verification failed');
    await done;
    expect(store.getState()).toMatchObject({
      updateStage: 'error',
      error: '업데이트 파일을 받거나 확인하지 못했습니다. 설치하지 않았습니다. 다시 확인해 주세요.',
    });
    expect(update.closes).toBe(1);

    await store.download();
    expect(update.downloads).toHaveLength(1);

    const again = store.check();
    await settle();
    // The dropped handle is not closed a second time.
    expect(update.closes).toBe(1);
    shell.answer(shell.offer('1.1.0'));
    await again;
    expect(store.getState().updateStage).toBe('available');
  });

  it('drops the handle after a failed install, even when releasing it fails too', async () => {
    const update = await downloaded();
    update.closeFails = true;
    const done = store.install();
    update.installs[0]?.reject('Permission denied');
    await done;
    expect(store.getState()).toMatchObject({
      updateStage: 'error',
      error: '업데이트를 완료하지 못했습니다. 앱을 다시 열어 버전을 확인하고 재시도해 주세요.',
    });
    expect(shell.restarts).toBe(0);
    expect(update.closes).toBe(1);
    await store.install();
    expect(update.installs).toHaveLength(1);
  });

  it('reports a failed restart request as a failed install', async () => {
    const update = await downloaded();
    shell.restart = () => Promise.reject('Not allowed');
    const done = store.install();
    update.installs[0]?.resolve();
    await done;
    expect(store.getState()).toMatchObject({
      updateStage: 'error',
      error: '업데이트를 완료하지 못했습니다. 앱을 다시 열어 버전을 확인하고 재시도해 주세요.',
    });
  });
});

describe('update store: guards', () => {
  it('ignores a second check while one is in flight', async () => {
    const first = store.check();
    const second = store.check();
    await second;
    await settle();
    expect(shell.checks).toHaveLength(1);
    shell.answer(null);
    await first;
    expect(store.getState().updateStage).toBe('latest');
  });

  it('lets no check run during a download, while ready or while installing', async () => {
    const update = await offered();
    const downloading = store.download();
    await store.check();
    expect(store.getState().updateStage).toBe('downloading');
    update.downloads[0]?.resolve();
    await downloading;

    await store.check();
    expect(store.getState().updateStage).toBe('ready');

    void store.install();
    await store.check();
    expect(store.getState().updateStage).toBe('installing');
    expect(shell.checks).toHaveLength(1);
    expect(update.closes).toBe(0);
  });

  it('installs once when pressed twice', async () => {
    const update = await downloaded();
    void store.install();
    await store.install();
    expect(update.installs).toHaveLength(1);
  });

  it.each([
    ['idle', async () => undefined],
    [
      'latest',
      async () => {
        const done = store.check();
        await settle();
        shell.answer(null);
        await done;
      },
    ],
  ])('does not download or install from %s', async (_stage, reach) => {
    await reach();
    const before = store.getState();
    await store.download();
    await store.install();
    expect(store.getState()).toBe(before);
  });

  it('makes no call at all when updates are not enabled', async () => {
    const browser = new FakeUpdater(false);
    const inBrowser = createUpdateStore(browser);
    await inBrowser.check();
    expect(browser.log).toEqual([]);
    expect(inBrowser.getState().updateStage).toBe('idle');
  });
});

describe('update store: progress and dismiss', () => {
  it('takes the announced size from "Started" and treats a missing one as 0', async () => {
    const update = await offered();
    void store.download();
    update.progress({ event: 'Progress', data: { chunkLength: 10 } });
    update.progress({ event: 'Started', data: { contentLength: null } });
    update.progress({ event: 'Progress', data: { chunkLength: 300 } });
    expect(store.getState()).toMatchObject({ received: 300, total: 0 });
  });

  it.each([
    { received: MB / 2, total: 0, percent: null, text: '0.5 MB' },
    { received: 0, total: 0, percent: null, text: '0.0 MB' },
    { received: MB, total: 2 * MB, percent: 50, text: '50%' },
    { received: 2 * MB - 1, total: 2 * MB, percent: 99, text: '99%' },
    { received: 3 * MB, total: 2 * MB, percent: 100, text: '100%' },
  ])('shows $text for $received of $total bytes', ({ received, total, percent, text }) => {
    expect(progressFigure({ received, total })).toEqual({ percent, text });
  });

  it('keeps the notice away until the next successful check', async () => {
    await offered();
    store.dismiss();
    expect(store.getState().dismissed).toBe(true);

    const failing = store.check();
    await settle();
    shell.answer(new Error('timeout'));
    await failing;
    expect(store.getState().dismissed).toBe(true);

    await offered();
    expect(store.getState().dismissed).toBe(false);
  });
});
