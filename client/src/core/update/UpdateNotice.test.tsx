import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeUpdater, settle, type FakeUpdate } from './fakeUpdater';
import { UpdateNotice } from './UpdateNotice';
import { UpdatePanel } from './UpdatePanel';
import { createUpdateStore, UpdateStoreContext, type UpdateStore } from './updateStore';

const SIX_HOURS = 6 * 60 * 60 * 1000;

let shell: FakeUpdater;
let store: UpdateStore;

beforeEach(() => {
  vi.useFakeTimers();
  shell = new FakeUpdater();
  store = createUpdateStore(shell);
});

afterEach(() => {
  vi.useRealTimers();
});

function renderNotice() {
  return render(
    <UpdateStoreContext value={store}>
      <UpdateNotice />
    </UpdateStoreContext>,
  );
}

const checks = () => shell.log.filter((call) => call === 'check').length;

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function answerCheck(update: FakeUpdate | null) {
  await act(async () => {
    await settle();
    shell.answer(update);
    await settle();
  });
}

/** The floating box is kept in the tree while hidden, so it is found by class, not by role. */
const notice = () => document.querySelector('.update-notice');

describe('UpdateNotice in a browser', () => {
  it('renders nothing and never checks', async () => {
    const browser = new FakeUpdater(false);
    store = createUpdateStore(browser);
    const { container } = renderNotice();
    await advance(2000);
    await advance(SIX_HOURS * 2);
    expect(container).toBeEmptyDOMElement();
    expect(browser.log).toEqual([]);
  });
});

describe('UpdateNotice timers', () => {
  it('checks 2 s after mount, then every six hours, and stops on unmount', async () => {
    const { unmount } = renderNotice();
    await advance(1999);
    expect(checks()).toBe(0);
    await advance(1);
    expect(checks()).toBe(1);
    await answerCheck(null);

    await advance(SIX_HOURS - 2000 - 1);
    expect(checks()).toBe(1);
    await advance(1);
    expect(checks()).toBe(2);
    await answerCheck(null);

    unmount();
    await advance(SIX_HOURS * 3);
    expect(checks()).toBe(2);
  });

  it('leaves a download and a ready update alone when the periodic check fires', async () => {
    renderNotice();
    await advance(2000);
    const update = shell.offer('1.1.0');
    await answerCheck(update);
    act(() => void store.download());

    await advance(SIX_HOURS);
    expect(checks()).toBe(1);
    expect(store.getState().updateStage).toBe('downloading');

    await act(async () => {
      update.downloads[0]?.resolve();
      await settle();
    });
    await advance(SIX_HOURS);
    expect(checks()).toBe(1);
    expect(store.getState().updateStage).toBe('ready');
    expect(update.closes).toBe(0);
  });
});

describe('UpdateNotice box', () => {
  it('stays hidden until something is offered, then names the stage', async () => {
    renderNotice();
    expect(notice()).not.toBeVisible();
    await advance(2000);
    expect(notice()).not.toBeVisible();

    const update = shell.offer('1.1.0');
    await answerCheck(update);
    expect(notice()).toBeVisible();
    expect(screen.getByRole('button', { name: '새 버전 1.1.0' })).toBeInTheDocument();

    act(() => void store.download());
    expect(screen.getByRole('button', { name: '업데이트 다운로드 중' })).toBeInTheDocument();

    await act(async () => {
      update.downloads[0]?.resolve();
      await settle();
    });
    expect(screen.getByRole('button', { name: '새 버전 설치 준비 완료' })).toBeInTheDocument();
  });

  it('announces the stage through a live region that is there, unhidden, from the start', async () => {
    renderNotice();
    const region = screen.getByRole('status');
    expect(region).toHaveAttribute('aria-live', 'polite');
    expect(region).toBeEmptyDOMElement();
    expect(notice()).not.toContainElement(region);

    await advance(2000);
    const update = shell.offer('1.1.0');
    await answerCheck(update);
    expect(screen.getByRole('status')).toBe(region);
    expect(region).toHaveTextContent('새 버전 1.1.0');
    act(() => void store.download());
    expect(region).toHaveTextContent('업데이트 다운로드 중');

    fireEvent.click(screen.getByRole('button', { name: '업데이트 알림 나중에' }));
    expect(screen.getByRole('status')).toBe(region);
    expect(region).toBeEmptyDOMElement();
  });

  it('is put away by "나중에" until the next check still offers the update', async () => {
    renderNotice();
    await advance(2000);
    await answerCheck(shell.offer('1.1.0'));
    fireEvent.click(screen.getByRole('button', { name: '업데이트 알림 나중에' }));
    expect(notice()).not.toBeVisible();

    await advance(SIX_HOURS - 2000);
    expect(notice()).not.toBeVisible();
    await answerCheck(shell.offer('1.1.0'));
    expect(notice()).toBeVisible();
  });

  it('opens the update dialog with the full panel', async () => {
    renderNotice();
    await advance(2000);
    await answerCheck(shell.offer('1.1.0', '- 결재 화면 개선'));
    fireEvent.click(screen.getByRole('button', { name: '새 버전 1.1.0' }));

    const dialog = screen.getByRole('dialog', { name: 'Tarnwick HQ 업데이트' });
    expect(dialog).toHaveClass('modal');
    expect(dialog).toHaveAccessibleDescription('버전을 확인하고 앱 안에서 업데이트를 설치합니다.');
    const panel = within(dialog).getByRole('region', { name: '앱 업데이트' });
    expect(panel).not.toHaveClass('compact');
    fireEvent.click(within(panel).getByRole('button', { name: '업데이트 다운로드' }));
    expect(store.getState().updateStage).toBe('downloading');

    fireEvent.click(within(dialog).getByRole('button', { name: '업데이트 창 닫기' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('UpdateNotice with an update panel on screen', () => {
  /** The text of every live region, in document order. */
  const liveTexts = () =>
    [...document.querySelectorAll('[role="status"], [aria-live]')].map(
      (region) => region.textContent ?? '',
    );

  /** How many live regions change their text while `step` runs. */
  async function regionsChangedBy(step: () => Promise<void> | void) {
    const before = liveTexts();
    await act(async () => {
      await step();
      await settle();
    });
    const after = liveTexts();
    expect(after).toHaveLength(before.length);
    return after.filter((text, index) => text !== before[index]).length;
  }

  it('announces each stage once and leaves the download progress unannounced', async () => {
    render(
      <UpdateStoreContext value={store}>
        <UpdatePanel compact />
        <UpdateNotice />
      </UpdateStoreContext>,
    );
    await advance(2000);
    const update = shell.offer('1.1.0');
    expect(await regionsChangedBy(() => shell.answer(update))).toBe(1);
    expect(await regionsChangedBy(() => void store.download())).toBe(1);
    for (const event of [
      { event: 'Started', data: { contentLength: 4000 } },
      { event: 'Progress', data: { chunkLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 2000 } },
    ] as const) {
      expect(await regionsChangedBy(() => update.progress(event))).toBe(0);
    }
    expect(screen.getByRole('progressbar', { name: '업데이트 다운로드' })).toHaveValue(75);
    expect(await regionsChangedBy(() => update.downloads[0]?.resolve())).toBe(1);
    expect(screen.getAllByRole('status').map((region) => region.textContent)).toContain(
      '업데이트가 준비됐습니다. 재시작하면 적용됩니다.',
    );
  });
});
