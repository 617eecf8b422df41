import { Copy, Minus, Square, X } from 'lucide-react';
import { useEffect, useState, type MouseEvent } from 'react';
import { desktopWindow, type WindowControls } from '../../desktop/window';
import { BrandArt } from './Brand';
import { usesCustomFrame } from './navigation';

export const UNSAVED_CLOSE_QUESTION = '작성 중인 내용이 있습니다. 저장하지 않고 창을 닫을까요?';

/** Any multi-line text box with more than white space counts as unsaved work. */
function hasUnsavedText(): boolean {
  return [...document.querySelectorAll('textarea')].some((box) => box.value.trim() !== '');
}

/**
 * The page's own title bar, for the shell builds whose window has none (Windows). Elsewhere the
 * operating system draws the bar and this renders nothing.
 */
export function WindowFrame({
  platform,
  controls = desktopWindow,
}: {
  platform?: string;
  controls?: WindowControls;
}) {
  const [custom] = useState(() => usesCustomFrame(platform));
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!custom) return undefined;
    const root = document.documentElement;
    root.classList.add('native-frame');
    let live = true;
    const read = () => {
      controls
        .isMaximized()
        .then((value) => live && setMaximized(value))
        .catch(() => undefined);
    };
    read();
    const stop = controls.onResized(read);
    return () => {
      live = false;
      stop();
      root.classList.remove('native-frame');
    };
  }, [custom, controls]);

  if (!custom) return null;

  const drag = (event: MouseEvent) => {
    if (event.button === 0) void controls.startDragging();
  };
  const close = () => {
    if (hasUnsavedText() && !window.confirm(UNSAVED_CLOSE_QUESTION)) return;
    void controls.close();
  };
  const maximizeLabel = maximized ? '이전 크기로' : '최대화';

  return (
    <div className="window-frame" role="toolbar" aria-label="앱 창">
      <div className="window-drag" onMouseDown={drag}>
        <BrandArt place="windowFrame" />
        <strong>Tarnwick HQ</strong>
        <small>팀 업무 공간</small>
      </div>
      <div className="window-buttons">
        <button
          type="button"
          aria-label="최소화"
          title="최소화"
          onClick={() => void controls.minimize()}
        >
          <Minus size={15} aria-hidden="true" />
        </button>
        <button
          type="button"
          aria-label={maximizeLabel}
          title={maximizeLabel}
          onClick={() => void controls.toggleMaximize()}
        >
          {maximized ? (
            <Copy size={13} aria-hidden="true" />
          ) : (
            <Square size={13} aria-hidden="true" />
          )}
        </button>
        <button
          type="button"
          className="window-close"
          aria-label="창 닫기"
          title="창 닫기"
          onClick={close}
        >
          <X size={15} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
