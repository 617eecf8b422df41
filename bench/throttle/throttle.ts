// The guessing limits' store under many failing clients: batches of failed checks, each from a
// client of its own and all inside the window, so no counter may be dropped as expired. Every
// failure must cost about the same however many counters are kept, with no failure that pays for
// sweeping all of them; printed per failure, the slowest one, and the counters kept.
import { AttemptThrottle, type SecretKind } from '../../devserver/src/auth/throttle.ts';

const CLIENTS = Number(process.argv[2] ?? 10_000);
const BATCHES = Number(process.argv[3] ?? 5);
const KINDS: SecretKind[] = ['password', 'invitation'];

let now = Date.UTC(2026, 2, 2, 1, 0, 0);
const throttle = new AttemptThrottle(() => now);

let slowest = 0;
let total = 0;
let failures = 0;
for (let batch = 0; batch < BATCHES; batch += 1) {
  const started = performance.now();
  for (let client = 0; client < CLIENTS; client += 1) {
    const kind = KINDS[client % KINDS.length] ?? 'password';
    const account = kind === 'password' ? `guess${batch}-${client}@tarnwick.kr` : null;
    const before = performance.now();
    // A check that fails: counted when it starts, and never taken back.
    throttle.begin({ kind, account, client: `10.${batch}.${client >> 8}.${client & 255}` });
    slowest = Math.max(slowest, performance.now() - before);
    failures += 1;
    now += 1;
  }
  const took = performance.now() - started;
  total += took;
  console.log(
    `batch ${batch + 1}: ${CLIENTS} failures in ${took.toFixed(1)} ms, ${throttle.size} counters`,
  );
}
console.log(`per failure: ${((total / failures) * 1000).toFixed(1)} µs (goal ≤ 50 µs)`);
console.log(`slowest failure: ${slowest.toFixed(2)} ms (goal ≤ 10 ms)`);
console.log(`counters kept: ${throttle.size}`);
