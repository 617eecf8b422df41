/**
 * How a call ended without a usable answer:
 * - `refused`: the server answered with a failure (its `detail` or the status text);
 * - `unreachable`: nothing reached the server, or a read got no answer (the machine is offline, the
 *   connection failed, a read timed out); nothing was changed, so trying again is safe;
 * - `unknown`: a write was sent but its answer never came (a timeout, a connection cut after
 *   sending). The server may have stored it, so the affected lists are read again before a retry.
 */
export type FailureKind = 'refused' | 'unreachable' | 'unknown';

/** Every failure of the API layer: `message` is the Korean text the screen shows as it stands. */
export class ApiError extends Error {
  override name = 'ApiError';

  /** The HTTP status, or null when no answer arrived at all. */
  readonly status: number | null;

  readonly kind: FailureKind;

  constructor(message: string, status: number | null, kind?: FailureKind) {
    super(message);
    this.status = status;
    this.kind = kind ?? (status === null ? 'unreachable' : 'refused');
  }
}

/** Whether a failure leaves it open that the server did what was asked. */
export function isOutcomeUnknown(error: unknown): boolean {
  return error instanceof ApiError && error.kind === 'unknown';
}

export function connectionText(address: string): string {
  return `서버에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요. 연결 주소: ${address}`;
}

/**
 * Said when a write's answer was lost. It must not read as a plain failure: pressing the button
 * again blindly could do the thing twice, so the person is asked to look first.
 */
export function outcomeUnknownText(address: string): string {
  return `서버의 응답을 받지 못해 요청이 처리되었는지 알 수 없습니다. 반영 여부를 확인한 뒤 다시 시도해 주세요. 연결 주소: ${address}`;
}

export function statusText(status: number): string {
  return `요청 실패 (${status})`;
}

export const DOWNLOAD_FAILED = 'CSV 내보내기 실패';

/** The server's `detail` when it is a string; anything else (a validation list, HTML, nothing) is not for users. */
export function failureText(status: number, body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    if (typeof parsed === 'object' && parsed !== null && 'detail' in parsed) {
      const { detail } = parsed;
      if (typeof detail === 'string') return detail;
    }
  } catch {
    // Not JSON: the status text stands.
  }
  return statusText(status);
}
