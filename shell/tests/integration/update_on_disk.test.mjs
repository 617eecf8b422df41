// An update's new tree reaches the disk before the exchange that puts it in place, and the exchange
// before the old copy is removed, so a power cut at any moment leaves one whole bundle. Watched on
// the real exchange (the swap test's own case) through strace, which names each flushed file.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { program } from './desktop.mjs';

/** The calls of one run, in order: `{ call, path }` for flushes, `{ call, from, to }` for exchanges. */
function traceExchange() {
  const folder = mkdtempSync(join(tmpdir(), 'tarnwick-trace-'));
  try {
    const log = join(folder, 'trace');
    const run = spawnSync(
      'strace',
      [
        '-f',
        '-qq',
        '-y',
        '-e',
        'trace=fsync,renameat2,unlinkat',
        '-o',
        log,
        program('bundle_swap_test'),
        '--gtest_filter=BundleSwap.ExchangesAtomicallyAndRemovesTheOldCopy',
      ],
      { encoding: 'utf8' },
    );
    assert.equal(run.status, 0, run.stdout + run.stderr);
    return readFileSync(log, 'utf8')
      .split('\n')
      .map((line) => {
        const flush = /fsync\(\d+<([^>]*)>\)\s+= 0/.exec(line);
        if (flush) return { call: 'fsync', path: flush[1] };
        const exchange =
          /renameat2\(AT_FDCWD[^,]*, "([^"]*)", AT_FDCWD[^,]*, "([^"]*)", RENAME_EXCHANGE\)\s+= 0/.exec(
            line,
          );
        if (exchange) return { call: 'exchange', from: exchange[1], to: exchange[2] };
        return /unlinkat\(/.test(line) ? { call: 'unlink' } : null;
      })
      .filter(Boolean);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

test('the new tree is flushed before the exchange, and the exchange before the old copy goes', () => {
  const calls = traceExchange();
  const exchange = calls.findIndex((entry) => entry.call === 'exchange');
  assert.ok(exchange > 0, `no exchange seen: ${JSON.stringify(calls)}`);
  const staged = calls[exchange].from;
  const apps = staged.slice(0, staged.lastIndexOf('/'));
  const flushedBefore = calls.slice(0, exchange).map((entry) => entry.path);
  for (const path of [join(staged, 'bin', 'tarnwick-hq'), join(staged, 'bin'), staged]) {
    assert.ok(flushedBefore.includes(path), `${path} was not flushed before the exchange`);
  }
  const firstUnlink = calls.findIndex(
    (entry, index) => index > exchange && entry.call === 'unlink',
  );
  const folderFlushed = calls.findIndex(
    (entry, index) => index > exchange && entry.call === 'fsync' && entry.path === apps,
  );
  assert.ok(
    folderFlushed > exchange && (firstUnlink < 0 || folderFlushed < firstUnlink),
    `the folder of the exchange was not flushed before the old copy was removed: ${JSON.stringify(calls.slice(exchange))}`,
  );
});
