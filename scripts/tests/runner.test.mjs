// The test runner against small made-up suites: each way a run can go wrong must fail it with a
// line naming the suite and the reason, and skips must show in the closing line.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { ctest, nodeTest, runSuites } from '../test-all.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const work = mkdtempSync(join(tmpdir(), 'tarnwick-runner-'));
after(() => rmSync(work, { recursive: true, force: true }));

// The suites run as they would under make test, not as children of this test file.
const env = { ...process.env };
delete env.NODE_TEST_CONTEXT;

const files = (folder, contents) => {
  mkdirSync(join(work, folder), { recursive: true });
  for (const [name, text] of Object.entries(contents))
    writeFileSync(join(work, folder, name), text);
  return folder;
};

// A node:test suite over `contents` ({file name: source}).
const nodeSuite = (name, contents, limits = {}) => ({
  name,
  needs: files(name, contents),
  limit: limits.suite ?? 60_000,
  testLimit: limits.test ?? 60_000,
  cmd: (report) => nodeTest(name, report, { fileLimit: limits.file }),
});

// A CTest suite over `tests` ({test name: command line}).
const ctestSuite = (name, tests) => ({
  name,
  needs: files(name, {
    'CTestTestfile.cmake': Object.entries(tests)
      .map(([test, command]) => `add_test(${test} ${command})\n`)
      .join(''),
  }),
  limit: 300_000,
  cmd: (report) => ctest(name, report),
});

const passing = nodeSuite('passing', {
  'ok.test.mjs': `import { test } from 'node:test'; test('works', () => {});`,
});

const cases = [
  {
    what: 'a node suite whose folder holds no tests',
    suites: [passing, nodeSuite('empty', { 'helper.mjs': 'export const x = 1;' })],
    lines: [/^empty: 0 passed, 1 failed \(failed: ran no tests: .*\)$/m],
    closing: '1 passed, 1 failed',
  },
  {
    what: 'a CTest suite with nothing registered',
    suites: [ctestSuite('nothing-registered', {})],
    lines: [/^nothing-registered: 0 passed, 1 failed \(failed: (ran no tests|.*no test report)/m],
    closing: '0 passed, 1 failed',
  },
  {
    what: 'a suite whose folder is gone',
    suites: [passing, { name: 'ghost', needs: 'ghost', limit: 1000, cmd: () => 'true' }],
    lines: [/^ghost: 0 passed, 1 failed \(failed: ghost is missing\)$/m],
    closing: '1 passed, 1 failed',
  },
  {
    what: 'a suite whose tests are all skipped',
    suites: [
      passing,
      nodeSuite('skipping', {
        'skip.test.mjs': `import { test } from 'node:test';
          test.skip('not here', () => {});
          test('nor here', { skip: 'no display' }, () => {});`,
      }),
    ],
    status: 0,
    lines: [/^skipping: 0 passed, 0 failed, 2 skipped \(every test in it was skipped\)$/m],
    closing: '1 passed, 0 failed, 2 skipped',
  },
  {
    what: 'a test that hangs while driving a program',
    suites: [
      nodeSuite(
        'hanging',
        {
          'hang.test.mjs': `import { spawn } from 'node:child_process';
            import { test } from 'node:test';
            import { keepLog } from '${repo}/scripts/test-logs.mjs';
            test('waits for an answer that never comes', async () => {
              const program = spawn('bash', ['-c', 'echo "listening, never answering" >&2; sleep 600'],
                { stdio: ['ignore', 'pipe', 'pipe'] });
              keepLog('stuck-program', program);
              await new Promise(() => setInterval(() => {}, 1000));
            });`,
        },
        { test: 1500, file: 5000 },
      ),
    ],
    // The test fails at its own limit; the file, held open by the program, at the file's. The
    // failed tests come after the program's log, next to the totals.
    lines: [
      /^hanging: 0 passed, 2 failed$/m,
      /^ {2}failed: .*waits for an answer that never comes: test timed out after 1500ms$/m,
      /^ {2}failed: .*hang\.test\.mjs: test timed out after 5000ms$/m,
      /^ {2}the end of stuck-program-\d+\.log:\n {4}listening, never answering\n[^]*^--- hanging: the failed tests\n {2}failed: /m,
    ],
    closing: '0 passed, 2 failed',
  },
  {
    what: 'a failed assertion, named with its message on one line',
    suites: [
      nodeSuite('asserting', {
        'assert.test.mjs': `import assert from 'node:assert/strict';
          import { test } from 'node:test';
          test('compares <markup> & more', () => assert.equal('a\\nb', '<c>'));`,
      }),
    ],
    lines: [/^ {2}failed: .*compares <markup> & more: .*'a\\nb'.*'<c>'.*$/m],
    closing: '0 passed, 1 failed',
  },
  {
    what: 'a suite that outlives its own limit',
    suites: [{ name: 'stuck', needs: '.', limit: 1500, cmd: () => 'echo starting; sleep 600' }],
    lines: [
      /^stuck: 0 passed, 1 failed \(failed: still running after its 1\.5 s limit; stopped\)$/m,
      /^ {2}the end of its output:\n {4}starting$/m,
    ],
    closing: '0 passed, 1 failed',
  },
  {
    what: 'a program that crashes before writing its report',
    suites: [
      passing,
      {
        name: 'crashing',
        needs: '.',
        limit: 60_000,
        cmd: () => `node -e "process.kill(process.pid, 'SIGSEGV')"`,
      },
    ],
    lines: [
      /^crashing: 0 passed, 1 failed \(failed: was killed by SIGSEGV and wrote no test report\)$/m,
    ],
    closing: '1 passed, 1 failed',
  },
  {
    what: 'undefined behaviour in a fuzz target',
    suites: [
      ctestSuite('fuzzing', {
        'fuzz.sanitizer_canary': `${repo}/scripts/fuzz sanitizer_canary_fuzzer`,
      }),
    ],
    lines: [
      /^fuzzing: 0 passed, 1 failed$/m,
      /^ {2}failed: .*fuzz\.sanitizer_canary/m,
      /fuzz: sanitizer_canary_fuzzer failed: .*runtime error: signed integer overflow/,
    ],
    closing: '0 passed, 1 failed',
  },
  {
    what: 'the lint checks, shown apart from the tests',
    suites: [
      passing,
      {
        name: 'lint',
        needs: '.',
        checks: true,
        limit: 60_000,
        cmd: (report) =>
          `printf '<testsuite><testcase name="a"/><testcase name="b"/></testsuite>' > ${report}`,
      },
    ],
    status: 0,
    lines: [/^lint: 2 of 2 checks passed$/m, /^passing: 1 passed, 0 failed$/m],
    closing: '1 passed, 0 failed',
  },
];

describe('scripts/test-all.mjs', () => {
  for (const { what, suites, status = 1, lines, closing } of cases) {
    test(what, async () => {
      let output = '';
      const code = await runSuites({
        suites,
        cwd: work,
        env,
        resultsDir: join(work, 'results', suites.at(-1).name),
        write: (text) => (output += text),
      });
      assert.equal(code, status, output);
      for (const line of lines) assert.match(output, line);
      assert.equal(output.trimEnd().split('\n').at(-1), closing, output);
    });
  }
});
