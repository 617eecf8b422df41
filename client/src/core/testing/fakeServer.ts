// A stand-in for the workspace server at the fetch boundary, for tests that drive the real API client
// and query cache. Handlers answer by method and endpoint path (after "/api/v1").

export interface FakeRequest {
  method: string;
  /** Endpoint path with its query string, "/api/v1" removed. */
  path: string;
  url: string;
  headers: Record<string, string>;
  body: string;
  /** Date.now() when the call arrived (fake timers move it). */
  at: number;
}

export type FakeHandler = (
  request: FakeRequest,
  signal?: AbortSignal,
) => Response | Promise<Response>;

export function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

/** An answer that never comes: it only ends when the caller gives up. */
export function hang(signal?: AbortSignal): Promise<Response> {
  return new Promise((_, reject) => {
    signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
  });
}

export function fakeServer(handler: FakeHandler) {
  const calls: FakeRequest[] = [];
  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = input instanceof Request ? input.url : String(input);
    const parsed = new URL(url, 'http://page.test');
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, name) => {
      headers[name] = value;
    });
    const request: FakeRequest = {
      method: init.method ?? 'GET',
      path: parsed.pathname.replace(/^.*?\/api\/v1/, '') + parsed.search,
      url,
      headers,
      body: typeof init.body === 'string' ? init.body : '',
      at: Date.now(),
    };
    calls.push(request);
    return handler(request, init.signal ?? undefined);
  };
  return {
    fetch: fetch as typeof globalThis.fetch,
    calls,
    callsTo: (method: string, path: string) =>
      calls.filter((call) => call.method === method && call.path === path),
  };
}

/** An answer held back until the test lets it go: for writes and reads that land late. */
export function heldAnswer() {
  let release = () => {};
  const released = new Promise<void>((resolve) => {
    release = resolve;
  });
  return { released, release: () => release() };
}
