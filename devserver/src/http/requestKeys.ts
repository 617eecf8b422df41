import type { IncomingMessage } from 'node:http';
import type { Reply } from './reply.ts';

/** The header a client sends with a write it may repeat: one random key per opening of a form. */
export const REQUEST_KEY_HEADER = 'Idempotency-Key';

const KEPT_ANSWERS = 2000;
const LONGEST_KEY = 200;

/**
 * A write repeated under the key of an earlier one gets that one's answer instead of being done
 * again: the person's retry after a lost answer, and the browser's own resend of a request whose
 * connection was cut, store the thing once. A repeat that arrives while the first is still being
 * handled waits for it. Only a success is kept: a refused write changed nothing and may be sent
 * again. Keys belong to the bearer token that sent them, so one member's key never answers another.
 */
export class RequestKeys {
  readonly #answers = new Map<string, Promise<Reply>>();

  answer(request: IncomingMessage, path: string, handle: () => Promise<Reply>): Promise<Reply> {
    const key = request.headers[REQUEST_KEY_HEADER.toLowerCase()];
    const method = request.method ?? 'GET';
    if (typeof key !== 'string' || key === '' || key.length > LONGEST_KEY || method === 'GET') {
      return handle();
    }
    const slot = JSON.stringify([request.headers.authorization ?? '', method, path, key]);
    const known = this.#answers.get(slot);
    if (known) return known;
    const answer = handle();
    this.#answers.set(slot, answer);
    const forget = () => {
      if (this.#answers.get(slot) === answer) this.#answers.delete(slot);
    };
    answer.then((reply) => {
      if ((reply.status ?? 200) >= 300 || reply.stream) forget();
    }, forget);
    if (this.#answers.size > KEPT_ANSWERS) {
      const oldest = this.#answers.keys().next().value;
      if (oldest !== undefined) this.#answers.delete(oldest);
    }
    return answer;
  }
}
