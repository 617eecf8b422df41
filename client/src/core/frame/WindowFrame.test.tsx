import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TarnwickGlobal } from '../../desktop/bridge';
import type { WindowControls } from '../../desktop/window';
import { platformKeyLabel, usesCustomFrame } from './navigation';
import { WindowFrame } from './WindowFrame';

const shell: TarnwickGlobal = {
  invoke: () => Promise.resolve(null),
  channel: () => 1,
  closeChannel: () => undefined,
  apiOrigin: 'https://hq.tarnwick.test',
};

function fakeControls(maximized = false) {
  const state: { maximized: boolean; resized: () => void } = {
    maximized,
    resized: () => undefined,
  };
  const stop = vi.fn();
  const controls: WindowControls = {
    isMaximized: vi.fn(() => Promise.resolve(state.maximized)),
    minimize: vi.fn(() => Promise.resolve()),
    toggleMaximize: vi.fn(() => Promise.resolve()),
    close: vi.fn(() => Promise.resolve()),
    startDragging: vi.fn(() => Promise.resolve()),
    onResized: (listener) => {
      state.resized = listener;
      return stop;
    },
  };
  return { controls, state, stop };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('environment tests', () => {
  it.each([
    ['MacIntel', '⌘'],
    ['iPhone', '⌘'],
    ['iPad', '⌘'],
    ['Win32', 'Ctrl'],
    ['Linux x86_64', 'Ctrl'],
  ])('uses %s → %s as the shortcut key', (platform, label) => {
    expect(platformKeyLabel(platform)).toBe(label);
  });

  it('draws its own frame only inside the shell on Windows', () => {
    expect(usesCustomFrame('Win32')).toBe(false);
    vi.stubGlobal('__TARNWICK__', shell);
    expect(usesCustomFrame('Win32')).toBe(true);
    expect(usesCustomFrame('MacIntel')).toBe(false);
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (iPad; CPU OS 17_0)');
    expect(usesCustomFrame('Win32')).toBe(false);
  });
});

describe('WindowFrame', () => {
  beforeEach(() => {
    vi.stubGlobal('__TARNWICK__', shell);
  });

  it('renders nothing and touches nothing without a custom frame', () => {
    const { controls } = fakeControls();
    const { container } = render(<WindowFrame platform="MacIntel" controls={controls} />);
    expect(container).toBeEmptyDOMElement();
    expect(document.documentElement).not.toHaveClass('native-frame');
    expect(controls.isMaximized).not.toHaveBeenCalled();
  });

  it('moves the page down, follows the maximised state and cleans up on unmount', async () => {
    const { controls, state, stop } = fakeControls();
    const user = userEvent.setup();
    const { unmount } = render(<WindowFrame platform="Win32" controls={controls} />);
    expect(document.documentElement).toHaveClass('native-frame');
    expect(screen.getByRole('toolbar', { name: '앱 창' })).toHaveTextContent('Tarnwick HQ');

    await user.click(await screen.findByRole('button', { name: '최대화' }));
    expect(controls.toggleMaximize).toHaveBeenCalledOnce();
    state.maximized = true;
    act(() => state.resized());
    expect(await screen.findByRole('button', { name: '이전 크기로' })).toHaveAttribute(
      'title',
      '이전 크기로',
    );
    await user.click(screen.getByRole('button', { name: '최소화' }));
    expect(controls.minimize).toHaveBeenCalledOnce();

    unmount();
    expect(document.documentElement).not.toHaveClass('native-frame');
    expect(stop).toHaveBeenCalledOnce();
  });

  it.each([
    ['no text box', null, false, true],
    ['only spaces in a text box', '   \n ', false, true],
    ['unsaved text, refused', '초안', true, false],
    ['unsaved text, confirmed', '초안', true, true],
  ])('closes with %s', async (_, text, asks, closes) => {
    const confirm = vi.fn(() => closes);
    vi.stubGlobal('confirm', confirm);
    const { controls } = fakeControls();
    const user = userEvent.setup();
    render(
      <>
        <WindowFrame platform="Win32" controls={controls} />
        {text !== null && <textarea defaultValue={text} />}
      </>,
    );
    await user.click(screen.getByRole('button', { name: '창 닫기' }));
    expect(confirm).toHaveBeenCalledTimes(asks ? 1 : 0);
    if (asks)
      expect(confirm).toHaveBeenCalledWith(
        '작성 중인 내용이 있습니다. 저장하지 않고 창을 닫을까요?',
      );
    expect(controls.close).toHaveBeenCalledTimes(closes ? 1 : 0);
  });
});
