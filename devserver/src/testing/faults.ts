import { z } from 'zod';
import type { Reply } from '../http/reply.ts';

/**
 * A fault for the next `times` API calls whose endpoint path starts with `path` (is `path`, with
 * `exact`; the query never counts) and whose method is `method`, when given: wait `delay_ms`, then either handle the call normally or, when `status` or
 * `body` is set, answer with them instead. `detail` makes the answer a JSON error body; `body` is sent
 * as plain text (a non-JSON success when no status is given).
 */
export const FaultSpec = z.object({
  path: z.string().default(''),
  exact: z.boolean().default(false),
  method: z.enum(['GET', 'POST', 'PATCH', 'PUT', 'DELETE']).optional(),
  times: z.number().int().min(1).max(10_000).default(1),
  delay_ms: z.number().int().min(0).max(120_000).default(0),
  status: z.number().int().min(200).max(599).optional(),
  detail: z.union([z.string(), z.array(z.unknown())]).optional(),
  body: z.string().optional(),
});

export type Fault = z.infer<typeof FaultSpec>;

export class FaultInjector {
  #faults: Fault[] = [];
  #stopping = new AbortController();

  add(fault: Fault): void {
    this.#faults.push({ ...fault });
  }

  clear(): void {
    this.#faults = [];
  }

  /** Takes one use of the first fault that matches the call. */
  take(method: string, path: string): Fault | null {
    const index = this.#faults.findIndex(
      (fault) =>
        (fault.exact ? path === fault.path : path.startsWith(fault.path)) &&
        (!fault.method || fault.method === method),
    );
    const fault = this.#faults[index];
    if (!fault) return null;
    fault.times -= 1;
    if (fault.times === 0) this.#faults.splice(index, 1);
    return fault;
  }

  /** Waits out a delay, cut short when the server stops so that closing never hangs on it. */
  delay(ms: number): Promise<void> {
    const signal = this.#stopping.signal;
    return new Promise((resolve) => {
      if (ms === 0 || signal.aborted) return resolve();
      const timer = setTimeout(resolve, ms);
      signal.addEventListener('abort', () => {
        clearTimeout(timer);
        resolve();
      });
    });
  }

  stop(): void {
    this.#stopping.abort();
  }
}

export function faultReply(fault: Fault): Reply | null {
  if (fault.status === undefined && fault.body === undefined) return null;
  const status = fault.status ?? 200;
  if (fault.detail !== undefined) return { status, body: { detail: fault.detail } };
  return { status, raw: { data: fault.body ?? '', contentType: 'text/plain; charset=utf-8' } };
}
