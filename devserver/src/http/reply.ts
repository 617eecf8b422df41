import type { ServerResponse } from 'node:http';

export interface Reply {
  status?: number;
  /** Sent as JSON unless `raw` is set. */
  body?: unknown;
  /** A body sent as it stands (files, injected non-JSON answers). */
  raw?: { data: Buffer | string; contentType: string };
  headers?: Record<string, string>;
  /** A long-lived answer: the headers go out at once, then the answer is handed over to be written. */
  stream?: { contentType: string; start: (response: ServerResponse) => void };
}

export function send(response: ServerResponse, reply: Reply): void {
  if (response.headersSent || response.destroyed) return;
  const status = reply.status ?? 200;
  const headers: Record<string, string> = { 'Cache-Control': 'no-store', ...reply.headers };
  if (reply.stream) {
    response.writeHead(status, { ...headers, 'Content-Type': reply.stream.contentType });
    reply.stream.start(response);
    return;
  }
  let data: Buffer | string = '';
  if (reply.raw) {
    data = reply.raw.data;
    headers['Content-Type'] = reply.raw.contentType;
  } else if (reply.body !== undefined) {
    data = JSON.stringify(reply.body);
    headers['Content-Type'] = 'application/json; charset=utf-8';
  }
  headers['Content-Length'] = String(Buffer.byteLength(data));
  response.writeHead(status, headers);
  response.end(data);
}
