// Runs every test suite, each writing JUnit XML under build/test-results/, and ends with one
// line "N passed, N failed" over all of them (", N skipped" added when tests were skipped).
//
// Nothing may pass by accident: a suite that is missing, runs no test, dies without its report,
// exits non-zero over a clean report or outlives its time limit counts as a failure, with a line
// saying which suite and why, the end of its output and the logs of the programs it was driving.
// Every test inside a suite has a time limit of its own as well, so one stuck test fails alone.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const MINUTE = 60_000;

// Limits sized for a slow, shared 2-core CI machine: several times the longest run seen there,
// while one hang still ends long before CI's 90 minutes. A test's limit fails that test alone;
// a file's or a suite's limit catches what a test's limit cannot stop.
const TEST_LIMIT = { unit: 2 * MINUTE, desktop: 5 * MINUTE };
const FILE_LIMIT = 15 * MINUTE;

// Node's --test-timeout limits a test file as a whole; the preloaded module gives each test and
// hook the suite's per-test limit (TARNWICK_TEST_LIMIT_MS).
export const nodeTest = (dir, report, { fileLimit = FILE_LIMIT, files = 1 } = {}) =>
  `node --import '${root}/scripts/node-test-limits.mjs' --test --test-concurrency=${files} ` +
  `--test-timeout=${fileLimit} --test-reporter=spec --test-reporter-destination=stdout ` +
  `--test-reporter=junit --test-reporter-destination=${report} ${dir}/`;
export const ctest = (dir, report) =>
  `ctest --test-dir ${dir} --output-on-failure --timeout ${TEST_LIMIT.desktop / 1000} ` +
  `--output-junit ${report}`;
const vitest = (workspace, report) =>
  `npx vitest run --root ${workspace} --testTimeout=${TEST_LIMIT.unit} ` +
  `--hookTimeout=${TEST_LIMIT.unit} --reporter=default --reporter=junit ` +
  `--outputFile.junit=${report}`;

// Order: fast and local first, so a broken build shows before the slow end-to-end runs. `needs`
// must exist (a suite never disappears because its folder or build did); `checks` marks the
// lint suite, whose checks are shown on their own line and are not counted as tests.
export const SUITES = [
  {
    name: 'lint',
    needs: 'scripts/lint',
    checks: true,
    limit: 20 * MINUTE,
    cmd: (report) => `scripts/lint --junit ${report}`,
  },
  {
    name: 'shell-unit',
    needs: 'build/shell/CTestTestfile.cmake',
    // The fuzz runs inside set their own, longer limits.
    limit: 40 * MINUTE,
    cmd: (report) => ctest('build/shell', report),
  },
  {
    // After shell-unit, whose fuzz runs have configured the fuzz build this reuses.
    name: 'runner',
    needs: 'scripts/tests',
    limit: 20 * MINUTE,
    testLimit: 10 * MINUTE,
    cmd: (report) => nodeTest('scripts/tests', report),
  },
  {
    name: 'client',
    needs: 'client/src',
    limit: 20 * MINUTE,
    cmd: (report) => vitest('client', report),
  },
  {
    name: 'devserver',
    needs: 'devserver/test',
    limit: 15 * MINUTE,
    cmd: (report) => vitest('devserver', report),
  },
  {
    // Reads the dist/ that the build left: no screen in the entry script, the entry's budget.
    name: 'bundle',
    needs: 'e2e/bundle',
    limit: 5 * MINUTE,
    cmd: (report) => nodeTest('e2e/bundle', report),
  },
  {
    name: 'shell-integration',
    needs: 'shell/tests/integration',
    limit: 25 * MINUTE,
    testLimit: TEST_LIMIT.desktop,
    cmd: (report) => `scripts/with-desktop-session ${nodeTest('shell/tests/integration', report)}`,
  },
  {
    // Packs the shell build as a .deb and checks it with desktop-file-validate, appstreamcli and
    // lintian; the program unpacked from it starts its own private display for --smoke-test; the
    // package installed in throwaway layers is updated through dpkg.
    name: 'package',
    needs: 'shell/tests/package',
    // It also builds the next release (scripts/release-bundle) to update the installed package.
    limit: 40 * MINUTE,
    testLimit: 10 * MINUTE,
    cmd: (report) => nodeTest('shell/tests/package', report, { fileLimit: 40 * MINUTE }),
  },
  {
    // Two files at a time, each with its own server and browser: much of a file's time is spent
    // waiting (late answers, polls), which the other file fills. The fault matrix is most of it.
    name: 'e2e-browser',
    needs: 'e2e/browser',
    limit: 40 * MINUTE,
    testLimit: TEST_LIMIT.desktop,
    cmd: (report) => nodeTest('e2e/browser', report, { files: 2 }),
  },
  {
    name: 'e2e-desktop',
    needs: 'e2e/desktop',
    limit: 25 * MINUTE,
    testLimit: TEST_LIMIT.desktop,
    cmd: (report) => `scripts/with-desktop-session ${nodeTest('e2e/desktop', report)}`,
  },
];

const XML_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const unescapeXml = (text) =>
  text.replace(/&(?:#(\d+)|#x([\da-f]+)|(\w+));/gi, (entity, decimal, hex, name) =>
    decimal || hex
      ? String.fromCodePoint(parseInt(decimal ?? hex, decimal ? 10 : 16))
      : (XML_ENTITIES[name] ?? entity),
  );

/** Counts a JUnit report's test cases, and names the failed ones. */
export function countReport(xml) {
  const tally = { passed: 0, failed: 0, skipped: 0, failures: [] };
  for (const chunk of xml.split(/<testcase\b/).slice(1)) {
    const open = chunk.indexOf('>');
    const selfClosing = chunk[open - 1] === '/';
    const body = selfClosing ? '' : chunk.slice(open, chunk.indexOf('</testcase>'));
    if (/<(failure|error)\b/.test(body)) {
      tally.failed += 1;
      const attribute = (name) =>
        unescapeXml(new RegExp(`\\b${name}="([^"]*)"`).exec(chunk)?.[1] ?? '');
      const message = unescapeXml(
        /<(?:failure|error)\b[^>]*\bmessage="([^"]*)"/.exec(body)?.[1] ?? '',
      );
      const name = [attribute('classname'), attribute('name')].filter(Boolean).join(' › ');
      tally.failures.push(message ? `${name}: ${message}` : name);
    } else if (/<skipped\b/.test(body)) tally.skipped += 1;
    else tally.passed += 1;
  }
  return tally;
}

// Keeps the last lines of a stream that is also passed through, for the failure summary.
function tail(limit) {
  const lines = [];
  let partial = '';
  return {
    add(text) {
      const parts = (partial + text).split('\n');
      partial = parts.pop();
      lines.push(...parts);
      if (lines.length > limit) lines.splice(0, lines.length - limit);
    },
    text: () => [...lines, partial].filter((line, i, all) => line || i < all.length - 1).join('\n'),
  };
}

// The suites' process groups still running, for an interrupted run to end them.
const running = new Set();

function runCommand(command, { cwd, env, limit, write }) {
  return new Promise((done) => {
    // Its own process group, so a time limit ends everything the suite started.
    const child = spawn('bash', ['-c', command], {
      cwd,
      env,
      detached: true,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    running.add(child.pid);
    const output = tail(60);
    const forward = (chunk) => {
      const text = chunk.toString();
      write(text);
      output.add(text);
    };
    child.stdout.on('data', forward);
    child.stderr.on('data', forward);
    let timedOut = false;
    const signalGroup = (signal) => {
      try {
        process.kill(-child.pid, signal);
      } catch {
        // already gone
      }
    };
    const timer = setTimeout(() => {
      timedOut = true;
      signalGroup('SIGTERM');
      setTimeout(() => signalGroup('SIGKILL'), 10_000).unref();
    }, limit);
    child.on('exit', () => {
      clearTimeout(timer);
      running.delete(child.pid);
      // Whatever the suite left behind (a daemon, a stuck browser) ends with it. A daemon that
      // left the group may still hold the output pipes: they are let go after a moment.
      signalGroup('SIGKILL');
      setTimeout(() => {
        child.stdout.destroy();
        child.stderr.destroy();
      }, 5000).unref();
    });
    child.on('close', (status, signal) => {
      done({ status, signal, timedOut, output: output.text() });
    });
  });
}

// The ends of the logs the suite's programs wrote most recently: the programs a failing or
// stuck test was driving.
function recentProgramLogs(folder, count = 3, lines = 40) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .map((name) => ({ name, file: join(folder, name) }))
    .map((log) => ({ ...log, time: statSync(log.file).mtimeMs, size: statSync(log.file).size }))
    .filter((log) => log.size > 0)
    .sort((a, b) => b.time - a.time)
    .slice(0, count)
    .map(({ name, file }) => ({
      name,
      text: readFileSync(file, 'utf8').trimEnd().split('\n').slice(-lines).join('\n'),
    }));
}

const duration = (ms) => (ms < MINUTE ? `${ms / 1000} s` : `${Math.round(ms / MINUTE)} min`);

// Why a finished suite cannot count as passed, or null when its report speaks for it.
function verdict(suite, run, tally) {
  if (run.timedOut) return `still running after its ${duration(suite.limit)} limit; stopped`;
  const ending = run.signal ? `was killed by ${run.signal}` : `exited with status ${run.status}`;
  if (!tally) return `${ending} and wrote no test report`;
  if (tally.passed + tally.failed + tally.skipped === 0) {
    return 'ran no tests: nothing was found or registered, or a filter selected nothing';
  }
  if ((run.signal || run.status !== 0) && tally.failed === 0) {
    return `${ending} although its report shows no failed test`;
  }
  return null;
}

/**
 * Runs `suites` in order and answers the exit status. `write` receives everything printed;
 * `resultsDir` gets the reports and the program logs; `env` is the suites' environment.
 */
export async function runSuites({
  suites = SUITES,
  cwd = root,
  env = process.env,
  resultsDir = join(root, 'build', 'test-results'),
  write = (text) => process.stdout.write(text),
} = {}) {
  rmSync(resultsDir, { recursive: true, force: true });
  mkdirSync(resultsDir, { recursive: true });
  const totals = { passed: 0, failed: 0, skipped: 0 };
  const summary = [];
  const problems = [];
  // How long each suite took, so that a run over its time shows where the minutes went.
  const times = [];

  for (const suite of suites) {
    write(`\n=== ${suite.name} ===\n`);
    const report = join(resultsDir, `${suite.name}.xml`);
    const logs = join(resultsDir, 'logs', suite.name);
    let tally = null;
    let why;
    let run = null;
    if (!existsSync(resolve(cwd, suite.needs))) {
      why = `${suite.needs} is missing`;
    } else {
      const started = Date.now();
      run = await runCommand(suite.cmd(report), {
        cwd,
        env: {
          ...env,
          TARNWICK_TEST_LOG_DIR: logs,
          TARNWICK_TEST_LIMIT_MS: String(suite.testLimit ?? ''),
        },
        limit: suite.limit,
        write,
      });
      times.push(`${suite.name} ${((Date.now() - started) / MINUTE).toFixed(1)} min`);
      if (existsSync(report)) tally = countReport(readFileSync(report, 'utf8'));
      why = verdict(suite, run, tally);
    }
    tally ??= { passed: 0, failed: 0, skipped: 0, failures: [] };
    // A suite that failed as a whole counts one failure beyond the tests its report names.
    const failed = tally.failed + (why && tally.failed === 0 ? 1 : 0);

    if (suite.checks) {
      const note = `${tally.passed} of ${tally.passed + tally.failed} checks passed`;
      summary.push(`${suite.name}: ${note}${why ? ` (failed: ${why})` : ''}`);
      totals.failed += failed;
    } else {
      totals.passed += tally.passed;
      totals.failed += failed;
      totals.skipped += tally.skipped;
      const skipped = tally.skipped ? `, ${tally.skipped} skipped` : '';
      const allSkipped =
        !why && tally.passed + tally.failed === 0 ? ' (every test in it was skipped)' : '';
      summary.push(
        `${suite.name}: ${tally.passed} passed, ${failed} failed${skipped}${allSkipped}` +
          (why ? ` (failed: ${why})` : ''),
      );
    }
    if (why || failed) problems.push({ suite, why, tally, run, logs });
  }

  // The programs' logs first and the failed tests last, just above the totals: where a run is
  // read only from its end, the failures and their messages are what it shows.
  for (const { suite, why, run, logs } of problems) {
    write(`\n--- ${suite.name} failed${why ? `: ${why}` : ''}\n`);
    if (why && run?.output) write(`  the end of its output:\n${indent(run.output)}\n`);
    for (const log of recentProgramLogs(logs)) {
      write(`  the end of ${log.name}:\n${indent(log.text)}\n`);
    }
  }
  for (const { suite, tally } of problems.filter(({ tally }) => tally.failures.length)) {
    write(`\n--- ${suite.name}: the failed tests\n`);
    for (const name of tally.failures.slice(0, 20)) write(`  failed: ${clip(name)}\n`);
  }

  write(`\ntime: ${times.join(', ')}\n`);
  write(summary.join('\n') + '\n');
  const skippedNote = totals.skipped ? `, ${totals.skipped} skipped` : '';
  write(`${totals.passed} passed, ${totals.failed} failed${skippedNote}\n`);
  return totals.failed === 0 ? 0 : 1;
}

// One line per failed test, whatever its message holds.
const clip = (text, most = 400) => {
  const line = text.replace(/\s+/g, ' ');
  return line.length > most ? `${line.slice(0, most - 1)}…` : line;
};

const indent = (text) =>
  text
    .split('\n')
    .map((line) => `    ${line}`)
    .join('\n');

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  // Each suite runs in a process group of its own, which Ctrl+C at the terminal does not reach.
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => {
      for (const group of running) {
        try {
          process.kill(-group, 'SIGKILL');
        } catch {
          // already gone
        }
      }
      process.exit(130);
    });
  }
  process.exitCode = await runSuites();
}
