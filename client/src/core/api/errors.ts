/** Every failure of the API layer: `message` is the Korean text the screen shows as it stands. */
export class ApiError extends Error {
  override name = 'ApiError';

  /** The HTTP status, or null when no answer arrived at all. */
  readonly status: number | null;

  constructor(message: string, status: number | null) {
    super(message);
    this.status = status;
  }
}

export function connectionText(address: string): string {
  return `서버에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요. 연결 주소: ${address}`;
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
