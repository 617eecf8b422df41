import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeUpdater, settle, type FakeUpdate } from './fakeUpdater';
import { SANDBOX_OFF_TEXT, SANDBOX_ON_TEXT, UpdatePanel } from './UpdatePanel';
import { createUpdateStore, UpdateStoreContext, type UpdateStore } from './updateStore';

const MB = 1048576;

let shell: FakeUpdater;
let store: UpdateStore;

beforeEach(() => {
  shell = new FakeUpdater();
  store = createUpdateStore(shell);
});

function renderPanel(compact = false) {
  return render(
    <UpdateStoreContext value={store}>
      <UpdatePanel compact={compact} />
    </UpdateStoreContext>,
  );
}

async function answerCheck(update: FakeUpdate | null | Error) {
  await act(async () => {
    await settle();
    shell.answer(update);
    await settle();
  });
}

async function toReady(user: ReturnType<typeof userEvent.setup>) {
  const update = shell.offer('1.1.0');
  await user.click(screen.getByRole('button', { name: '업데이트 확인' }));
  await answerCheck(update);
  await user.click(screen.getByRole('button', { name: '업데이트 다운로드' }));
  await act(async () => {
    update.downloads[0]?.resolve();
    await settle();
  });
  return update;
}

// The modal hides the page behind it from assistive technology, but the status line is still there.
const status = () => screen.getByRole('status', { hidden: true });

describe('UpdatePanel in a browser', () => {
  it('says updates live in the desktop app and offers no button', () => {
    store = createUpdateStore(new FakeUpdater(false));
    renderPanel(true);
    const panel = screen.getByRole('region', { name: '앱 업데이트' });
    expect(panel).toHaveClass('update-panel', 'compact');
    expect(status()).toHaveTextContent('업데이트 확인·설치는 데스크톱 앱에서 사용할 수 있습니다.');
    expect(within(panel).queryAllByRole('button')).toEqual([]);
  });
});

describe('UpdatePanel in the desktop app', () => {
  it('walks idle → checking → available with the notes folded away', async () => {
    const user = userEvent.setup();
    renderPanel();
    const panel = screen.getByRole('region', { name: '앱 업데이트' });
    expect(panel).not.toHaveClass('compact');
    expect(within(panel).getByRole('heading', { name: '앱 업데이트' })).toBeInTheDocument();
    expect(panel).toHaveTextContent('Tarnwick HQ 1.0.0');
    expect(status()).toHaveTextContent('앱 안에서 새 버전을 확인하고 설치할 수 있습니다.');

    shell.runningVersion = '1.0.4';
    await user.click(screen.getByRole('button', { name: '업데이트 확인' }));
    expect(status()).toHaveTextContent('새 버전을 확인하고 있습니다.');
    expect(screen.queryByRole('button')).toBeNull();

    await answerCheck(shell.offer('1.1.0', '- 결재 화면 개선\n- 메일 서명 복사 수정'));
    expect(panel).toHaveTextContent('Tarnwick HQ 1.0.4');
    expect(status()).toHaveTextContent('새 버전 1.1.0을 사용할 수 있습니다.');
    const notes = screen.getByText('변경 내용').closest('details');
    expect(notes).not.toHaveAttribute('open');
    expect(notes?.querySelector('pre')).toHaveTextContent('- 결재 화면 개선 - 메일 서명 복사 수정');
    expect(screen.getByRole('button', { name: '업데이트 다운로드' })).toHaveClass('primary');
    expect(screen.queryByRole('button', { name: '업데이트 확인' })).toBeNull();
  });

  it('shows no fold-out when the release has no notes, and "latest" when nothing is offered', async () => {
    const user = userEvent.setup();
    renderPanel();
    await user.click(screen.getByRole('button', { name: '업데이트 확인' }));
    await answerCheck(shell.offer('1.1.0'));
    expect(screen.queryByText('변경 내용')).toBeNull();

    await act(async () => {
      void store.check();
      await settle();
      shell.answer(null);
      await settle();
    });
    expect(status()).toHaveTextContent('최신 버전을 사용하고 있습니다.');
    expect(screen.getByRole('button', { name: '업데이트 확인' })).toBeInTheDocument();
  });

  it('shows the fixed error text as an alert and lets the user check again', async () => {
    const user = userEvent.setup();
    renderPanel();
    await user.click(screen.getByRole('button', { name: '업데이트 확인' }));
    await answerCheck(new Error('dns error: failed to lookup address'));
    expect(screen.getByRole('alert')).toHaveTextContent(
      '업데이트를 확인하지 못했습니다. 네트워크 연결을 확인하고 다시 시도해 주세요.',
    );
    expect(screen.queryByText(/dns error/)).toBeNull();
    await user.click(screen.getByRole('button', { name: '업데이트 확인' }));
    expect(shell.log.filter((call) => call === 'check')).toHaveLength(2);
  });

  it('shows an indeterminate bar with megabytes, then a percentage once the size is known', async () => {
    const user = userEvent.setup();
    renderPanel();
    const update = shell.offer('1.1.0');
    await user.click(screen.getByRole('button', { name: '업데이트 확인' }));
    await answerCheck(update);
    await user.click(screen.getByRole('button', { name: '업데이트 다운로드' }));
    expect(status()).toHaveTextContent('업데이트를 다운로드하고 확인하고 있습니다.');

    act(() => {
      update.progress({ event: 'Started', data: { contentLength: null } });
      update.progress({ event: 'Progress', data: { chunkLength: MB / 2 } });
    });
    const bar = screen.getByRole('progressbar', { name: '업데이트 다운로드' });
    expect(bar).toHaveAttribute('max', '100');
    expect(bar).not.toHaveAttribute('value');
    expect(screen.getByText('0.5 MB')).toBeInTheDocument();

    act(() => {
      update.progress({ event: 'Started', data: { contentLength: 2 * MB } });
      update.progress({ event: 'Progress', data: { chunkLength: MB } });
    });
    expect(bar).toHaveAttribute('value', '50');
    expect(screen.getByText('50%')).toBeInTheDocument();

    act(() => update.progress({ event: 'Progress', data: { chunkLength: 5 * MB } }));
    expect(bar).toHaveAttribute('value', '100');
    expect(screen.getByText('100%')).toBeInTheDocument();
  });
});

describe('UpdatePanel confirmation', () => {
  it('asks before installing; "나중에" and the close button put it away', async () => {
    const user = userEvent.setup();
    renderPanel();
    await toReady(user);
    expect(status()).toHaveTextContent('업데이트가 준비됐습니다. 재시작하면 적용됩니다.');

    await user.click(screen.getByRole('button', { name: '재시작하여 설치' }));
    const dialog = screen.getByRole('dialog', { name: '업데이트를 적용할까요?' });
    expect(dialog).toHaveClass('modal', 'update-confirm');
    expect(dialog).toHaveAccessibleDescription(
      '저장하지 않은 내용을 먼저 저장하세요. 앱이 종료되고 새 버전으로 다시 시작됩니다.',
    );
    await user.click(within(dialog).getByRole('button', { name: '나중에' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await user.click(screen.getByRole('button', { name: '재시작하여 설치' }));
    await user.click(screen.getByRole('button', { name: '업데이트 확인 닫기' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(shell.restarts).toBe(0);
  });

  it('cannot be closed while installing, and installs once however often it is pressed', async () => {
    const user = userEvent.setup();
    renderPanel();
    const update = await toReady(user);
    await user.click(screen.getByRole('button', { name: '재시작하여 설치' }));
    const install = screen.getByRole('button', { name: '저장 완료 · 업데이트 설치' });
    await user.click(install);

    expect(install).toBeDisabled();
    await user.click(install);
    expect(screen.getByRole('dialog', { name: '업데이트를 적용할까요?' })).toBeInTheDocument();
    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: '업데이트 확인 닫기' }));
    await user.click(screen.getByRole('button', { name: '나중에' }));
    expect(screen.getByRole('dialog', { name: '업데이트를 적용할까요?' })).toBeInTheDocument();
    expect(update.installs).toHaveLength(1);

    await act(async () => {
      update.installs[0]?.resolve();
      await settle();
    });
    expect(shell.restarts).toBe(1);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('closes when the install fails and shows the fixed install text', async () => {
    const user = userEvent.setup();
    renderPanel();
    const update = await toReady(user);
    await user.click(screen.getByRole('button', { name: '재시작하여 설치' }));
    await user.click(screen.getByRole('button', { name: '저장 완료 · 업데이트 설치' }));
    expect(status()).toHaveTextContent('업데이트를 설치하고 다시 시작합니다.');
    await act(async () => {
      update.installs[0]?.reject('Permission denied');
      await settle();
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('alert')).toHaveTextContent(
      '업데이트를 완료하지 못했습니다. 앱을 다시 열어 버전을 확인하고 재시도해 주세요.',
    );
    expect(shell.restarts).toBe(0);
  });
});

describe('the web content sandbox line', () => {
  afterEach(() => {
    Reflect.deleteProperty(window, '__TARNWICK__');
  });

  const shellSays = (webSandbox: boolean | undefined) => {
    Object.defineProperty(window, '__TARNWICK__', {
      configurable: true,
      value: {
        invoke: () => Promise.resolve(null),
        channel: () => 1,
        closeChannel: () => {},
        apiOrigin: '',
        webSandbox,
      },
    });
  };

  it.each([
    ['runs sandboxed', true, SANDBOX_ON_TEXT],
    ['could not be sandboxed on this machine', false, SANDBOX_OFF_TEXT],
  ])('says when the web content %s', (_, webSandbox, text) => {
    shellSays(webSandbox);
    renderPanel(true);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('is not shown in a browser or by a shell that does not say', () => {
    renderPanel();
    shellSays(undefined);
    renderPanel();
    expect(screen.queryByText(SANDBOX_ON_TEXT)).toBeNull();
    expect(screen.queryByText(SANDBOX_OFF_TEXT)).toBeNull();
  });
});
