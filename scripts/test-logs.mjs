// The contract between scripts/test-all.mjs and the test helpers that start programs (the shell,
// WebKitWebDriver, the devserver): under the runner each program's output is also written to a
// file in TARNWICK_TEST_LOG_DIR, so a test that fails or hangs can be shown with the log of the
// program it was driving. Outside the runner nothing is written.
import { createWriteStream, mkdirSync } from 'node:fs';
import { join } from 'node:path';

/**
 * Copies `child`'s piped stdout and stderr into `<log dir>/<name>-<pid>.log`. Streams nobody
 * else reads are drained either way, so a chatty program never blocks on a full pipe.
 */
export function keepLog(name, child) {
  const folder = process.env.TARNWICK_TEST_LOG_DIR;
  if (!folder || child.pid === undefined) {
    for (const stream of [child.stdout, child.stderr]) {
      if (stream && stream.listenerCount('data') === 0) stream.resume();
    }
    return;
  }
  mkdirSync(folder, { recursive: true });
  const file = createWriteStream(join(folder, `${name}-${child.pid}.log`));
  let open = 0;
  for (const stream of [child.stdout, child.stderr]) {
    if (!stream) continue;
    open += 1;
    stream.on('data', (chunk) => file.write(chunk));
    stream.once('close', () => {
      open -= 1;
      if (open === 0) file.end();
    });
  }
  if (open === 0) file.end();
}
