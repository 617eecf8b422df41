// Reading the live event stream's body: UTF-8 text cut into frames at a blank line, each "data: "
// line of a frame one JSON event. Kept apart from the request so it runs on any ReadableStream.

export const STREAM_LIMIT_EXCEEDED = '실시간 응답 제한 초과';

/** The longest unfinished frame kept, in UTF-16 code units: a server that never ends a frame cannot grow the page's memory past it. */
export const FRAME_LIMIT = 262_144;

const DATA_PREFIX = 'data: ';

// Walks the frame's lines in place: splitting it into an array of lines first made the garbage
// collector and the copies the largest cost of reading a busy stream.
function deliverFrame(frame: string, onEvent: (event: unknown) => void): void {
  let start = 0;
  while (start < frame.length) {
    let end = frame.indexOf('\n', start);
    if (end < 0) end = frame.length;
    if (frame.startsWith(DATA_PREFIX, start))
      onEvent(JSON.parse(frame.slice(start + DATA_PREFIX.length, end)));
    start = end + 1;
  }
}

/**
 * Cuts decoded text into frames at "\n\n". The unfinished frame is kept as a list of pieces and
 * joined once, when its frame ends, and each chunk is searched only from where the last search
 * stopped, so every character is looked at a bounded number of times however finely the stream is
 * chunked (a growing string searched again per chunk would make a long frame quadratic).
 */
export class FrameSplitter {
  #pieces: string[] = [];
  #pendingLength = 0;
  #endsWithLineFeed = false;
  readonly #onEvent: (event: unknown) => void;

  constructor(onEvent: (event: unknown) => void) {
    this.#onEvent = onEvent;
  }

  push(text: string): void {
    if (text === '') return;
    let start = 0;
    // A separator split between the kept text and this chunk.
    if (this.#endsWithLineFeed && text.startsWith('\n')) {
      const frame = this.#takePending();
      deliverFrame(frame.slice(0, -1), this.#onEvent);
      start = 1;
    }
    for (;;) {
      const separator = text.indexOf('\n\n', start);
      if (separator < 0) break;
      const frame = this.#takePending() + text.slice(start, separator);
      start = separator + 2;
      deliverFrame(frame, this.#onEvent);
    }
    if (start < text.length) {
      const rest = start === 0 ? text : text.slice(start);
      this.#pieces.push(rest);
      this.#pendingLength += rest.length;
      this.#endsWithLineFeed = rest.endsWith('\n');
    }
    if (this.#pendingLength > FRAME_LIMIT) throw new Error(STREAM_LIMIT_EXCEEDED);
  }

  #takePending(): string {
    const pending = this.#pieces.length === 1 ? (this.#pieces[0] ?? '') : this.#pieces.join('');
    this.#pieces = [];
    this.#pendingLength = 0;
    this.#endsWithLineFeed = false;
    return pending;
  }
}

/**
 * Reads an answer body to its end, handing each event to onEvent as it arrives. Cancelling ends the
 * wait for the next chunk at once. On every way out the reader is cancelled and released, so the
 * connection is not left open behind a failure.
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  cancelSignal: AbortSignal,
  onEvent: (event: unknown) => void,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  const splitter = new FrameSplitter(onEvent);
  const stopWaiting = () => void reader.cancel().catch(() => undefined);
  cancelSignal.addEventListener('abort', stopWaiting);
  try {
    while (!cancelSignal.aborted) {
      const { done, value } = await reader.read();
      if (done) break;
      splitter.push(decoder.decode(value, { stream: true }));
    }
  } finally {
    cancelSignal.removeEventListener('abort', stopWaiting);
    // A reader already cancelled or errored refuses again; that is not a failure of the stream.
    await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}
