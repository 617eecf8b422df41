import type { ServerResponse } from 'node:http';

/** How often an idle stream gets a comment line, so proxies and the client see it is alive. */
export const KEEP_ALIVE_MS = 15_000;

/** Test mode's handles on the stream: refuse it, end it after some events, cut frames into pieces. */
export interface StreamTestSettings {
  refuse: boolean;
  /** End each stream after this many events; null keeps it open. */
  dropAfter: number | null;
  /** Write every frame in pieces of these byte sizes (the last one repeats); null writes it whole. */
  chunkBytes: number[] | null;
}

const PIECE_GAP_MS = 15;

interface Listener {
  userId: number;
  /** False once the caller's session is gone: the stream ends instead of carrying on. */
  stillSignedIn: () => boolean;
  response: ServerResponse;
  sent: number;
  /** Writes are queued so that a frame cut into pieces is never interleaved with another. */
  queue: Promise<void>;
  timer: NodeJS.Timeout;
}

function pieces(frame: Buffer, sizes: readonly number[]): Buffer[] {
  const out: Buffer[] = [];
  let offset = 0;
  let index = 0;
  while (offset < frame.length) {
    const size = Math.max(1, sizes[Math.min(index, sizes.length - 1)] ?? frame.length);
    out.push(frame.subarray(offset, offset + size));
    offset += size;
    index += 1;
  }
  return out;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The open event streams, by member: an event for a conversation goes to each member's streams. */
export class EventHub {
  #listeners = new Set<Listener>();
  testing: StreamTestSettings = { refuse: false, dropAfter: null, chunkBytes: null };

  /** Keeps the answer open as the user's stream until the client leaves or the session ends. */
  open(userId: number, stillSignedIn: () => boolean, response: ServerResponse): void {
    const listener: Listener = {
      userId,
      stillSignedIn,
      response,
      sent: 0,
      queue: Promise.resolve(),
      timer: setInterval(() => this.#keepAlive(listener), KEEP_ALIVE_MS),
    };
    this.#listeners.add(listener);
    response.on('close', () => this.#forget(listener));
    // The comment sends the headers on their way; it is not an event.
    response.write(': connected\n\n');
  }

  /** Sends `event` to every open stream of the given members. */
  publish(userIds: Iterable<number>, event: object): void {
    const wanted = new Set(userIds);
    const frame = Buffer.from(`data: ${JSON.stringify(event)}\n\n`, 'utf8');
    for (const listener of this.#listeners) {
      if (!wanted.has(listener.userId)) continue;
      if (!listener.stillSignedIn()) {
        this.#end(listener);
        continue;
      }
      listener.sent += 1;
      const drop = this.testing.dropAfter !== null && listener.sent >= this.testing.dropAfter;
      const sizes = this.testing.chunkBytes;
      listener.queue = listener.queue.then(async () => {
        if (sizes) {
          for (const piece of pieces(frame, sizes)) {
            if (listener.response.destroyed) return;
            listener.response.write(piece);
            await pause(PIECE_GAP_MS);
          }
        } else listener.response.write(frame);
        if (drop) this.#end(listener);
      });
    }
  }

  /** Ends every stream (a reset of the workspace: the sessions they belong to are gone). */
  closeAll(): void {
    for (const listener of this.#listeners) this.#end(listener);
  }

  get openCount(): number {
    return this.#listeners.size;
  }

  #keepAlive(listener: Listener): void {
    if (listener.stillSignedIn()) listener.response.write(': keep-alive\n\n');
    else this.#end(listener);
  }

  #end(listener: Listener): void {
    this.#forget(listener);
    listener.response.end();
  }

  #forget(listener: Listener): void {
    clearInterval(listener.timer);
    this.#listeners.delete(listener);
  }
}
