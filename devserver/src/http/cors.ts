import type { IncomingMessage, ServerResponse } from 'node:http';
import { REQUEST_KEY_HEADER } from './requestKeys.ts';

/** The shell serves the client from its own scheme; only that origin may call the API cross-origin. */
export const SHELL_ORIGIN = 'tarnwick://localhost';

const ALLOWED_METHODS = 'GET, POST, PATCH, PUT, DELETE';
const ALLOWED_HEADERS = `Authorization, Content-Type, ${REQUEST_KEY_HEADER}`;

/** Adds the CORS headers for an allowed origin; answers a preflight itself and says so. */
export function applyCors(request: IncomingMessage, response: ServerResponse): boolean {
  response.setHeader('Vary', 'Origin');
  const origin = request.headers.origin;
  if (origin !== SHELL_ORIGIN) return false;
  response.setHeader('Access-Control-Allow-Origin', origin);
  response.setHeader('Access-Control-Expose-Headers', 'Content-Disposition');
  if (request.method === 'OPTIONS' && request.headers['access-control-request-method']) {
    response.writeHead(204, {
      'Access-Control-Allow-Methods': ALLOWED_METHODS,
      'Access-Control-Allow-Headers': ALLOWED_HEADERS,
      'Access-Control-Max-Age': '600',
      'Content-Length': '0',
    });
    response.end();
    return true;
  }
  return false;
}
