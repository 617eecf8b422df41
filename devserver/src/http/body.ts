import type { IncomingMessage } from 'node:http';
import type { z } from 'zod';
import type { ValidationIssue } from '@tarnwick/contract/errors';
import { BODY_TOO_LARGE, HttpError } from './errors.ts';

export const DEFAULT_BODY_LIMIT = 1024 * 1024;

export async function readBody(
  request: IncomingMessage,
  limit = DEFAULT_BODY_LIMIT,
): Promise<Buffer> {
  const declared = Number(request.headers['content-length']);
  if (declared > limit) throw new HttpError(413, BODY_TOO_LARGE);
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    const buffer = chunk as Buffer;
    size += buffer.length;
    if (size > limit) throw new HttpError(413, BODY_TOO_LARGE);
    chunks.push(buffer);
  }
  return Buffer.concat(chunks);
}

/** Malformed input answers 422 with one entry per problem, the shape the client shows as its status text. */
export function parseJsonBody<Schema extends z.ZodType>(
  raw: Buffer,
  schema: Schema,
): z.infer<Schema> {
  let value: unknown = {};
  if (raw.length > 0) {
    try {
      value = JSON.parse(raw.toString('utf8'));
    } catch {
      throw new HttpError(422, [{ loc: ['body'], msg: 'JSON decode error', type: 'json_invalid' }]);
    }
  }
  const result = schema.safeParse(value);
  if (!result.success) {
    const issues: ValidationIssue[] = result.error.issues.map((issue) => ({
      loc: ['body', ...issue.path.map((part) => (typeof part === 'number' ? part : String(part)))],
      msg: issue.message,
      type: issue.code,
    }));
    throw new HttpError(422, issues);
  }
  return result.data;
}
