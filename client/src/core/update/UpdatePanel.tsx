import { Download, RefreshCw } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { desktopGlobal } from '../../desktop/bridge';
import { ErrorNotice } from '../ui/notices';
import { FormDialog } from '../ui/FormDialog';
import { progressFigure, useUpdateStore, type UpdateStage, type UpdateState } from './updateStore';
import './update.css';

export const BROWSER_TEXT = '업데이트 확인·설치는 데스크톱 앱에서 사용할 수 있습니다.';

const STAGE_TEXT: Record<UpdateStage, (state: UpdateState) => string> = {
  idle: () => '앱 안에서 새 버전을 확인하고 설치할 수 있습니다.',
  checking: () => '새 버전을 확인하고 있습니다.',
  latest: () => '최신 버전을 사용하고 있습니다.',
  available: (state) => `새 버전 ${state.nextVersion}을 사용할 수 있습니다.`,
  downloading: () => '업데이트를 다운로드하고 확인하고 있습니다.',
  ready: () => '업데이트가 준비됐습니다. 재시작하면 적용됩니다.',
  installing: () => '업데이트를 설치하고 다시 시작합니다.',
  error: (state) => state.error,
};

// How many panels are on screen. Each carries its own status line, so while one is shown the
// notice's live region stays quiet and a stage change is announced once, not twice.
let panelsShown = 0;
const panelListeners = new Set<() => void>();

function countPanel(change: number) {
  panelsShown += change;
  for (const listener of panelListeners) listener();
}

function subscribePanels(listener: () => void) {
  panelListeners.add(listener);
  return () => panelListeners.delete(listener);
}

/** Whether an update panel is on screen, announcing the stage itself. */
export function useUpdatePanelShown(): boolean {
  return useSyncExternalStore(subscribePanels, () => panelsShown > 0);
}

export function UpdatePanel({ compact = false }: { compact?: boolean }) {
  const [store, state] = useUpdateStore();
  useEffect(() => {
    countPanel(1);
    return () => countPanel(-1);
  }, []);
  const [confirming, setConfirming] = useState(false);
  const enabled = store.enabled();
  const stage = state.updateStage;
  const installing = stage === 'installing';

  // Closing mid-install would hide the only sign that the app is about to restart.
  const requestConfirming = (open: boolean) => {
    if (!open && installing) return;
    setConfirming(open);
  };

  const install = async () => {
    await store.install();
    setConfirming(false);
  };

  return (
    <section className={compact ? 'update-panel compact' : 'update-panel'} aria-label="앱 업데이트">
      <div className="update-panel-heading">
        <div>
          <h2>앱 업데이트</h2>
          <p className="update-panel-version">{`Tarnwick HQ ${state.currentVersion}`}</p>
        </div>
        <RefreshCw size={compact ? 18 : 22} aria-hidden="true" />
      </div>

      {enabled && stage === 'error' ? (
        <ErrorNotice error={STAGE_TEXT.error(state)} />
      ) : (
        <p className="update-panel-status" role="status">
          {enabled ? STAGE_TEXT[stage](state) : BROWSER_TEXT}
        </p>
      )}

      <WebSandboxLine />

      {enabled && stage === 'available' && state.notes !== '' && (
        <details className="update-notes">
          <summary>변경 내용</summary>
          <pre>{state.notes}</pre>
        </details>
      )}

      {enabled && stage === 'downloading' && <DownloadProgress state={state} />}

      {enabled && (
        <div className="button-row">
          {(stage === 'idle' || stage === 'latest' || stage === 'error') && (
            <button type="button" onClick={() => void store.check()}>
              업데이트 확인
            </button>
          )}
          {stage === 'available' && (
            <button type="button" className="primary" onClick={() => void store.download()}>
              <Download size={16} aria-hidden="true" />
              업데이트 다운로드
            </button>
          )}
          {stage === 'ready' && (
            <button type="button" className="primary" onClick={() => setConfirming(true)}>
              재시작하여 설치
            </button>
          )}
        </div>
      )}

      <FormDialog
        open={confirming}
        onOpenChange={requestConfirming}
        title="업데이트를 적용할까요?"
        closeLabel="업데이트 확인 닫기"
        description="저장하지 않은 내용을 먼저 저장하세요. 앱이 종료되고 새 버전으로 다시 시작됩니다."
        describeVisibly
        width="narrow"
        className="update-confirm"
      >
        <div className="button-row update-confirm-actions">
          <button type="button" onClick={() => requestConfirming(false)}>
            나중에
          </button>
          <button
            type="button"
            className="primary"
            disabled={installing}
            onClick={() => void install()}
          >
            저장 완료 · 업데이트 설치
          </button>
        </div>
      </FormDialog>
    </section>
  );
}

export const SANDBOX_ON_TEXT = '웹 콘텐츠는 격리된 샌드박스에서 실행됩니다.';
export const SANDBOX_OFF_TEXT =
  '이 컴퓨터에서는 웹 콘텐츠 샌드박스를 만들 수 없어, 웹 콘텐츠가 격리 없이 실행되고 있습니다.';

/** Whether the shell could isolate the web content; a plain browser has no such line. */
function WebSandboxLine() {
  const sandboxed = desktopGlobal()?.webSandbox;
  if (sandboxed === undefined) return null;
  return (
    <p className={sandboxed ? 'update-panel-sandbox' : 'update-panel-sandbox off'}>
      {sandboxed ? SANDBOX_ON_TEXT : SANDBOX_OFF_TEXT}
    </p>
  );
}

function DownloadProgress({ state }: { state: UpdateState }) {
  const figure = progressFigure(state);
  return (
    <div className="update-progress">
      {/* Without a value attribute the bar is indeterminate, which is right when no size was announced. */}
      <progress
        aria-label="업데이트 다운로드"
        max={100}
        {...(figure.percent === null ? {} : { value: figure.percent })}
      />
      <span className="numeric">{figure.text}</span>
    </div>
  );
}
