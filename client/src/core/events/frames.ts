// Reading the live event stream's body: UTF-8 text cut into frames at a blank line, each "data: "
// line of a frame one JSON event. Kept apart from the request so it runs on any ReadableStream.

export const STREAM_LIMIT_EXCEEDED = '실시간 응답 제한 초과';

/** The longest unfinished frame kept, in UTF-16 code units: a server that never ends a frame cannot grow the page's memory past it. */
export const FRAME_LIMIT = 262_144;

const DATA_PREFIX = 'data: ';
const LINE_FEED = 10;

// Compared code unit by code unit: the engine inlines these, where startsWith is a call per line.
function startsWithDataPrefix(text: string, at: number): boolean {
  return (
    text.charCodeAt(at) === 100 && // d
    text.charCodeAt(at + 1) === 97 && // a
    text.charCodeAt(at + 2) === 116 && // t
    text.charCodeAt(at + 3) === 97 && // a
    text.charCodeAt(at + 4) === 58 && // :
    text.charCodeAt(at + 5) === 32 // space
  );
}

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
 * Cuts decoded text into frames at "\n\n". Frames that lie wholly inside one chunk are read in
 * place in a single pass over its lines, with no copy of the frame: on a busy stream that is nearly
 * every frame, and a second search of each frame and its copy were most of the framing's cost. The
 * unfinished frame at a chunk's end is kept as a list of pieces and joined once, when its frame
 * ends, and each chunk is searched only from where the last search stopped, so every character is
 * looked at a bounded number of times however finely the stream is chunked (a growing string
 * searched again per chunk would make a long frame quadratic).
 */
export class FrameSplitter {
  #pieces: string[] = [];
  #pendingLength = 0;
  #endsWithLineFeed = false;
  /** Where each data value of the frame being walked starts and ends, kept until the frame ends. */
  readonly #values: number[] = [];
  readonly #onEvent: (event: unknown) => void;

  constructor(onEvent: (event: unknown) => void) {
    this.#onEvent = onEvent;
  }

  push(text: string): void {
    if (text === '') return;
    const start = this.#pendingLength > 0 ? this.#finishPending(text) : 0;
    if (start < 0) return;
    const rest = this.#walkFrames(text, start);
    if (rest < text.length) {
      const piece = rest === 0 ? text : text.slice(rest);
      this.#pieces.push(piece);
      this.#pendingLength += piece.length;
      this.#endsWithLineFeed = piece.endsWith('\n');
    }
    if (this.#pendingLength > FRAME_LIMIT) throw new Error(STREAM_LIMIT_EXCEEDED);
  }

  /**
   * Ends the frame begun in earlier chunks, if this chunk ends it: where the text after it starts,
   * or -1 when the whole chunk belongs to the unfinished frame (kept with it).
   */
  #finishPending(text: string): number {
    // A separator split between the kept text and this chunk.
    if (this.#endsWithLineFeed && text.startsWith('\n')) {
      deliverFrame(this.#takePending().slice(0, -1), this.#onEvent);
      return 1;
    }
    const separator = text.indexOf('\n\n');
    if (separator < 0) {
      this.#pieces.push(text);
      this.#pendingLength += text.length;
      this.#endsWithLineFeed = text.endsWith('\n');
      if (this.#pendingLength > FRAME_LIMIT) throw new Error(STREAM_LIMIT_EXCEEDED);
      return -1;
    }
    deliverFrame(this.#takePending() + text.slice(0, separator), this.#onEvent);
    return separator + 2;
  }

  /**
   * Delivers every frame that ends inside text from `from` on, line by line; returns where the
   * unfinished frame at its end starts.
   */
  #walkFrames(text: string, from: number): number {
    const values = this.#values;
    let valueBounds = 0;
    let frameStart = from;
    let lineStart = from;
    for (;;) {
      const lineEnd = text.indexOf('\n', lineStart);
      if (lineEnd < 0) return frameStart;
      if (lineEnd === lineStart) {
        // A blank line ends the frame.
        for (let index = 0; index < valueBounds; index += 2)
          this.#onEvent(JSON.parse(text.slice(values[index], values[index + 1])));
        valueBounds = 0;
        frameStart = lineEnd + 1;
      } else if (startsWithDataPrefix(text, lineStart)) {
        if (valueBounds === 0 && text.charCodeAt(lineEnd + 1) === LINE_FEED) {
          // Nearly every frame: one data line and the blank line that ends it.
          this.#onEvent(JSON.parse(text.slice(lineStart + DATA_PREFIX.length, lineEnd)));
          frameStart = lineEnd + 2;
          lineStart = lineEnd + 2;
          continue;
        }
        values[valueBounds] = lineStart + DATA_PREFIX.length;
        values[valueBounds + 1] = lineEnd;
        valueBounds += 2;
      }
      lineStart = lineEnd + 1;
    }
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
