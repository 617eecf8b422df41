// Runs every test suite, each writing JUnit XML under build/test-results/, and ends with one
// line "N passed, N failed" over all of them. A suite that dies without writing its report
// counts as one failure, so a crash can never look like a pass.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const results = join(root, 'build', 'test-results');
rmSync(results, { recursive: true, force: true });
mkdirSync(results, { recursive: true });

const report = (name) => join(results, `${name}.xml`);
const nodeTest = (name, dir) =>
  `node --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout ` +
  `--test-reporter=junit --test-reporter-destination=${report(name)} ${dir}/`;
const vitest = (name, workspace) =>
  `npx vitest run --root ${workspace} --reporter=default --reporter=junit --outputFile.junit=${report(name)}`;

// Order: fast and local first, so a broken build shows before the slow end-to-end runs.
const suites = [
  { name: 'lint', needs: 'scripts/lint', cmd: `scripts/lint --junit ${report('lint')}` },
  {
    name: 'shell-unit',
    needs: 'build/shell/CTestTestfile.cmake',
    cmd: `ctest --test-dir build/shell --output-on-failure --output-junit ${report('shell-unit')}`,
  },
  { name: 'client', needs: 'client/src', cmd: vitest('client', 'client') },
  { name: 'devserver', needs: 'devserver/test', cmd: vitest('devserver', 'devserver') },
  { name: 'bundle', needs: 'e2e/bundle', cmd: nodeTest('bundle', 'e2e/bundle') },
  {
    name: 'shell-integration',
    needs: 'shell/tests/integration',
    cmd: `scripts/with-desktop-session ${nodeTest('shell-integration', 'shell/tests/integration')}`,
  },
  { name: 'e2e-browser', needs: 'e2e/browser', cmd: nodeTest('e2e-browser', 'e2e/browser') },
  {
    name: 'e2e-desktop',
    needs: 'e2e/desktop',
    cmd: `scripts/with-desktop-session ${nodeTest('e2e-desktop', 'e2e/desktop')}`,
  },
];

function count(xml) {
  const tally = { passed: 0, failed: 0, skipped: 0 };
  for (const chunk of xml.split(/<testcase\b/).slice(1)) {
    const open = chunk.indexOf('>');
    const selfClosing = chunk[open - 1] === '/';
    const body = selfClosing ? '' : chunk.slice(open, chunk.indexOf('</testcase>'));
    if (/<(failure|error)\b/.test(body)) tally.failed += 1;
    else if (/<skipped\b/.test(body)) tally.skipped += 1;
    else tally.passed += 1;
  }
  return tally;
}

const totals = { passed: 0, failed: 0, skipped: 0 };
const lines = [];
for (const suite of suites) {
  if (!existsSync(join(root, suite.needs))) continue;
  console.log(`\n=== ${suite.name} ===`);
  const run = spawnSync('bash', ['-c', suite.cmd], { cwd: root, stdio: 'inherit' });
  let tally;
  if (existsSync(report(suite.name))) {
    tally = count(readFileSync(report(suite.name), 'utf8'));
    if (run.status !== 0 && tally.failed === 0) tally.failed = 1;
  } else {
    tally = { passed: 0, failed: 1, skipped: 0 };
  }
  if (tally.passed + tally.failed === 0 && run.status === 0) continue;
  for (const k of Object.keys(totals)) totals[k] += tally[k];
  lines.push(`${suite.name}: ${tally.passed} passed, ${tally.failed} failed`);
}

console.log('\n' + lines.join('\n'));
const skippedNote = totals.skipped ? `, ${totals.skipped} skipped` : '';
console.log(`${totals.passed} passed, ${totals.failed} failed${skippedNote}`);
process.exit(totals.failed === 0 ? 0 : 1);
