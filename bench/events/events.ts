// The client's event stream reader against the eventsource-parser package, side by side in one run
// on the same bytes: a 50 MB stream of chat-like frames in random chunk sizes, and single long
// frames delivered one character per chunk (where a reader that searches its whole buffer again on
// every chunk turns quadratic). Both decode UTF-8 from the same ReadableStream and parse each
// event's JSON, so the difference is the framing alone.
import { createParser } from 'eventsource-parser';
import { readEventStream } from '../../client/src/core/events/frames.ts';

const STREAM_MB = Number(process.argv[2] ?? 50);
const ROUNDS = Number(process.argv[3] ?? 5);
const encoder = new TextEncoder();

/** A small fixed-seed generator, so every run streams the same bytes. */
function random(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function chatStream(bytes: number): Uint8Array[] {
  const next = random(7);
  const bodies = [
    '배포 끝났습니다 🚀',
    '확인했어요, 감사합니다!',
    'p95가 4.2초까지 올라갔어요.',
    'LGTM 👍',
  ];
  const text: string[] = [];
  let length = 0;
  for (let id = 1; length < bytes; id += 1) {
    const frame =
      id % 40 === 0
        ? ': keep-alive\n\n'
        : `data: ${JSON.stringify({
            type: 'message',
            channel_id: 'platform-ops',
            message_id: `m${id}`,
            body: bodies[id % bodies.length],
          })}\n\n`;
    text.push(frame);
    length += Buffer.byteLength(frame);
  }
  const all = encoder.encode(text.join(''));
  const chunks: Uint8Array[] = [];
  for (let offset = 0; offset < all.length;) {
    const size = 1 + Math.floor(next() * 16_384);
    chunks.push(all.subarray(offset, offset + size));
    offset += size;
  }
  return chunks;
}

function oneCharacterChunks(characters: number): Uint8Array[] {
  const frame = `data: ${JSON.stringify('가'.repeat(characters - 10))}\n\n`;
  return Array.from(frame, (character) => encoder.encode(character));
}

const bodyOf = (chunks: Uint8Array[]) => {
  let index = 0;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      const chunk = chunks[index++];
      if (chunk) controller.enqueue(chunk);
      else controller.close();
    },
  });
};

async function ours(chunks: Uint8Array[]): Promise<number> {
  let events = 0;
  await readEventStream(bodyOf(chunks), new AbortController().signal, () => (events += 1));
  return events;
}

async function theirs(chunks: Uint8Array[]): Promise<number> {
  let events = 0;
  const parser = createParser({
    onEvent: (event) => {
      JSON.parse(event.data);
      events += 1;
    },
  });
  const reader = bodyOf(chunks).getReader();
  const decoder = new TextDecoder('utf-8');
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parser.feed(decoder.decode(value, { stream: true }));
  }
  return events;
}

const { gc } = globalThis as { gc?: () => void };
if (!gc) throw new Error('run with --expose-gc (bench/events/run does)');

/**
 * The CPU time the process spends on one reading (its own threads, the collector's included), in
 * milliseconds: on a machine shared with other work, the time on the clock measures the others too.
 * The heap is collected before the clock starts, so a reading never pays for collecting the
 * garbage the reading before it left: only for its own.
 */
async function timed(reader: (chunks: Uint8Array[]) => Promise<number>, chunks: Uint8Array[]) {
  gc?.();
  const start = process.cpuUsage();
  const events = await reader(chunks);
  const used = process.cpuUsage(start);
  return { ms: (used.user + used.system) / 1000, events };
}

const median = (values: number[]) =>
  [...values].sort((x, y) => x - y)[Math.floor((values.length - 1) / 2)] ?? NaN;

/**
 * Both readers on the same chunks, taking turns which goes first, after one round of each that
 * is not counted (the engine compiles both first): the median time of each, and the median of
 * the rounds' ratios, with the event count as a check that both agree.
 */
async function compare(chunks: Uint8Array[]) {
  await timed(ours, chunks);
  await timed(theirs, chunks);
  const mine: number[] = [];
  const other: number[] = [];
  const ratios: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const pair =
      round % 2 === 0
        ? [await timed(ours, chunks), await timed(theirs, chunks)]
        : [await timed(theirs, chunks), await timed(ours, chunks)].reverse();
    const [a, b] = pair as [{ ms: number; events: number }, { ms: number; events: number }];
    if (a.events !== b.events) throw new Error(`event counts differ: ${a.events} vs ${b.events}`);
    mine.push(a.ms);
    other.push(b.ms);
    ratios.push(b.ms / a.ms);
  }
  return { ours: median(mine), theirs: median(other), ratio: median(ratios) };
}

const stream = chatStream(STREAM_MB * 1024 * 1024);
const totalMb = stream.reduce((sum, chunk) => sum + chunk.length, 0) / 1024 / 1024;
const chat = await compare(stream);
console.log(
  `${totalMb.toFixed(1)} MB in ${stream.length} chunks, median of ${ROUNDS} alternating rounds: ` +
    `ours ${(totalMb / (chat.ours / 1000)).toFixed(1)} MB/s, eventsource-parser ` +
    `${(totalMb / (chat.theirs / 1000)).toFixed(1)} MB/s`,
);

const growth: string[] = [];
let longRatio = 0;
for (const characters of [62_500, 125_000, 250_000]) {
  const long = await compare(oneCharacterChunks(characters));
  longRatio = long.ratio;
  growth.push(
    `${characters}: ours ${long.ours.toFixed(0)} ms, eventsource-parser ${long.theirs.toFixed(0)} ms`,
  );
}
console.log(`one frame, one character per chunk — ${growth.join('; ')}`);
console.log(
  `events: ${chat.ratio.toFixed(2)}× eventsource-parser on ${totalMb.toFixed(0)} MB ` +
    `(${longRatio.toFixed(2)}× on one 250,000-character frame, one character per chunk) (goal ≥ 1.00×)`,
);
