import { CircleHelp } from 'lucide-react';

export function EmptyState({ text = '아직 등록된 항목이 없습니다.' }: { text?: string }) {
  return (
    <div className="empty">
      <CircleHelp size={23} aria-hidden="true" />
      <p>{text}</p>
    </div>
  );
}

export function LoadingNotice() {
  return (
    <div className="empty" role="status">
      불러오는 중…
    </div>
  );
}

/** Failures are values: an Error carries its text as message, anything else (a bridge phrase) is the text. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function ErrorNotice({ error, retry }: { error: unknown; retry?: () => void }) {
  return (
    <div className="error" role="alert">
      <span>{errorText(error)}</span>
      {retry && (
        <button type="button" onClick={retry}>
          다시 시도
        </button>
      )}
    </div>
  );
}

/** A write that was answered after its dialog had closed: said once, stays until the screen is left. */
export function DoneNotice({ text }: { text: string }) {
  return text ? (
    <p className="done-notice" role="status">
      {text}
    </p>
  ) : null;
}
