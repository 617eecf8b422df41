import type { IncomingMessage } from 'node:http';
import type { z } from 'zod';
import { parseJsonBody, readBody } from './body.ts';
import { HttpError, METHOD_NOT_ALLOWED, NOT_FOUND } from './errors.ts';
import type { Reply } from './reply.ts';

export type Method = 'GET' | 'POST' | 'PATCH' | 'PUT' | 'DELETE';

export interface RequestContext<Services> {
  request: IncomingMessage;
  method: string;
  /** The endpoint path, without the prefix it was mounted under. */
  path: string;
  query: URLSearchParams;
  /** Values of the pattern's ":name" segments, decoded. */
  params: Record<string, string>;
  services: Services;
  /** Reads and validates the JSON body (a missing body counts as "{}"). */
  json<Schema extends z.ZodType>(schema: Schema): Promise<z.infer<Schema>>;
}

export type Handler<Services> = (context: RequestContext<Services>) => Reply | Promise<Reply>;

interface Route<Services> {
  method: Method;
  segments: string[];
  handler: Handler<Services>;
}

/**
 * Routes by method and a pattern such as "/tasks/:id". Each feature registers its endpoints in one
 * function taking the router, so adding a feature is one file and one line in routes/index.ts.
 */
export class Router<Services> {
  readonly #routes: Route<Services>[] = [];

  add(method: Method, pattern: string, handler: Handler<Services>): this {
    this.#routes.push({ method, segments: pattern.split('/').filter(Boolean), handler });
    return this;
  }

  get(pattern: string, handler: Handler<Services>) {
    return this.add('GET', pattern, handler);
  }

  post(pattern: string, handler: Handler<Services>) {
    return this.add('POST', pattern, handler);
  }

  patch(pattern: string, handler: Handler<Services>) {
    return this.add('PATCH', pattern, handler);
  }

  put(pattern: string, handler: Handler<Services>) {
    return this.add('PUT', pattern, handler);
  }

  delete(pattern: string, handler: Handler<Services>) {
    return this.add('DELETE', pattern, handler);
  }

  async handle(
    request: IncomingMessage,
    path: string,
    query: URLSearchParams,
    services: Services,
  ): Promise<Reply> {
    const parts = path.split('/').filter(Boolean);
    let pathMatched = false;
    for (const route of this.#routes) {
      const params = match(route.segments, parts);
      if (!params) continue;
      pathMatched = true;
      if (route.method !== request.method) continue;
      return route.handler({
        request,
        method: request.method,
        path,
        query,
        params,
        services,
        json: async (schema) => parseJsonBody(await readBody(request), schema),
      });
    }
    throw new HttpError(pathMatched ? 405 : 404, pathMatched ? METHOD_NOT_ALLOWED : NOT_FOUND);
  }
}

function match(pattern: string[], parts: string[]): Record<string, string> | null {
  if (pattern.length !== parts.length) return null;
  const params: Record<string, string> = {};
  for (const [index, segment] of pattern.entries()) {
    const part = parts[index] ?? '';
    if (segment.startsWith(':')) {
      try {
        params[segment.slice(1)] = decodeURIComponent(part);
      } catch {
        return null;
      }
    } else if (segment !== part) {
      return null;
    }
  }
  return params;
}
