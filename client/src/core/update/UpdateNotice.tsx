import { Download, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { FormDialog } from '../ui/FormDialog';
import { UpdatePanel, useUpdatePanelShown } from './UpdatePanel';
import { useUpdateStore, type UpdateState } from './updateStore';
import './update.css';

export const FIRST_CHECK_DELAY_MS = 2000;
export const CHECK_INTERVAL_MS = 360 * 60 * 1000;

function noticeText(state: UpdateState): string | null {
  if (state.dismissed) return null;
  switch (state.updateStage) {
    case 'available':
      return `새 버전 ${state.nextVersion}`;
    case 'downloading':
      return '업데이트 다운로드 중';
    case 'ready':
      return '새 버전 설치 준비 완료';
    default:
      return null;
  }
}

export function UpdateNotice() {
  const [store, state] = useUpdateStore();
  const [dialogOpen, setDialogOpen] = useState(false);
  const enabled = store.enabled();
  const panelShown = useUpdatePanelShown();

  useEffect(() => {
    if (!enabled) return;
    const first = setTimeout(() => void store.check(), FIRST_CHECK_DELAY_MS);
    const periodic = setInterval(() => void store.check(), CHECK_INTERVAL_MS);
    return () => {
      clearTimeout(first);
      clearInterval(periodic);
    };
  }, [store, enabled]);

  if (!enabled) return null;
  const text = noticeText(state);

  return (
    <>
      {/* Screen readers announce only changes inside a live region they already know, so this one
          is never hidden and is there before its first text; the floating box below comes and goes.
          An update panel on screen says the same in its own status line, so this one waits. */}
      <p className="sr-only" role="status" aria-live="polite">
        {panelShown ? null : text}
      </p>
      <div className="update-notice" hidden={text === null}>
        <button type="button" className="update-notice-open" onClick={() => setDialogOpen(true)}>
          <Download size={16} aria-hidden="true" />
          {text}
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label="업데이트 알림 나중에"
          onClick={() => store.dismiss()}
        >
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      <FormDialog
        open={dialogOpen}
        onOpenChange={setDialogOpen}
        title="Tarnwick HQ 업데이트"
        closeLabel="업데이트 창 닫기"
        description="버전을 확인하고 앱 안에서 업데이트를 설치합니다."
      >
        <UpdatePanel />
      </FormDialog>
    </>
  );
}
