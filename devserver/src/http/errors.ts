import type { ErrorBody, ValidationIssue } from '@tarnwick/contract/errors';

/** A refusal with the body the client shows: a Korean `detail`, or a list of invalid fields. */
export class HttpError extends Error {
  readonly status: number;
  readonly detail: ErrorBody['detail'];
  /** Headers the refusal carries besides its body, such as Retry-After. */
  readonly headers: Record<string, string>;

  constructor(
    status: number,
    detail: string | ValidationIssue[],
    headers: Record<string, string> = {},
  ) {
    super(typeof detail === 'string' ? detail : `HTTP ${status}`);
    this.status = status;
    this.detail = detail;
    this.headers = headers;
  }
}

export const NOT_FOUND = '요청한 주소를 찾을 수 없습니다.';
export const METHOD_NOT_ALLOWED = '이 주소에서 지원하지 않는 요청입니다.';
export const SIGN_IN_REQUIRED = '로그인이 필요합니다.';
export const FORBIDDEN = '이 작업을 할 권한이 없습니다.';
export const BODY_TOO_LARGE = '요청 본문이 너무 큽니다.';
export const SERVER_FAILURE = '서버에서 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.';
