#!/usr/bin/env node
// Hand-written mutations of the shell's security checks. Each one puts a plausible fault into a
// scratch state of one source file, rebuilds the one test program that guards the check, runs it
// and puts the file back. A mutation the tests do not notice "survived": a rule whose neighbour
// case is untested. Started by hand (`scripts/mutation-run [name…]`); it needs a configured
// build/shell, sets no threshold and fails only when a mutation no longer applies.
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const BUILD = join(ROOT, 'build', 'shell');

const DISPATCHER = 'shell/src/bridge/dispatcher.cpp';
const OWN_CONTENT = 'shell/src/platform/gtk/bridge_host.cpp';
const HELPER = 'shell/src/platform/linux/privileged_install_linux.cpp';

const gtest = (program) => [join(BUILD, program), '--gtest_brief=1'];
const bridge = { target: 'bridge_unit_tests', run: gtest('bridge_unit_tests') };
const ownContent = { target: 'own_content_tests', run: gtest('own_content_tests') };
const installer = {
  target: 'privileged_install_test tarnwick-hq-swap-test',
  run: gtest('privileged_install_test'),
};
// The real shell on a private desktop, watched on its session bus.
const desktopNotifications = {
  target: 'tarnwick-hq-automation',
  run: [
    'scripts/with-desktop-session',
    'node',
    '--import',
    './scripts/node-test-limits.mjs',
    '--test',
    'e2e/desktop/notifications.test.mjs',
  ],
};

const MUTATIONS = [
  {
    name: 'launch key: only the first character compared',
    file: DISPATCHER,
    from: 'for (std::size_t i = 0; i < a.size(); ++i) {',
    to: 'for (std::size_t i = 0; i < 1 && i < a.size(); ++i) {',
    ...bridge,
  },
  {
    name: 'launch key: a longer key accepted',
    file: DISPATCHER,
    from: 'if (a.size() != b.size()) return false;',
    to: 'if (a.size() < b.size()) return false;\n    a = a.substr(0, b.size());',
    ...bridge,
  },
  {
    name: 'own content: refused only for native commands',
    file: DISPATCHER,
    from: 'if (!own_content) return reply(',
    to: 'if (!own_content && is_native_command(parsed.value("command", std::string()))) return reply(',
    ...bridge,
  },
  {
    name: 'granted operations: the capability check skipped',
    file: DISPATCHER,
    from: 'if (!is_native_command(name) && !is_granted(name)) {\n        return reply(',
    to: 'if (false) {\n        return reply(',
    ...bridge,
  },
  {
    name: 'arguments: a mistyped argument let through',
    file: DISPATCHER,
    from: 'if (!has_type(*value, spec.type)) {',
    to: 'if (!has_type(*value, spec.type) && spec.type == ArgType::Object) {',
    ...bridge,
  },
  {
    name: 'own content: no boundary after the origin',
    file: OWN_CONTENT,
    from: "(address.size() == own_origin.size() || address[own_origin.size()] == '/')",
    to: 'true',
    ...ownContent,
  },
  {
    name: 'own content: any boundary but a dot',
    file: OWN_CONTENT,
    from: "address[own_origin.size()] == '/'",
    to: "address[own_origin.size()] != '.'",
    ...ownContent,
  },
  {
    name: 'own content: no address at all is own',
    file: OWN_CONTENT,
    from: 'if (uri == nullptr) return false;',
    to: 'if (uri == nullptr) return true;',
    ...ownContent,
  },
  {
    name: 'installer: only an equal version refused',
    file: HELPER,
    from: 'std::is_lteq(compare_precedence(*next, *current))',
    to: 'std::is_eq(compare_precedence(*next, *current))',
    ...installer,
  },
  {
    name: 'installer: an equal version accepted',
    file: HELPER,
    from: 'std::is_lteq(compare_precedence(*next, *current))',
    to: 'std::is_lt(compare_precedence(*next, *current))',
    ...installer,
  },
  {
    name: 'installer: the staged tree’s owner not checked',
    file: HELPER,
    from: 'if (info.st_uid != owner ||',
    to: 'if ((void)owner, false ||',
    ...installer,
  },
  {
    name: 'installer: the staged tree’s modes not checked',
    file: HELPER,
    from: '(!S_ISLNK(info.st_mode) && (info.st_mode & kWritableByOthers))',
    to: 'false',
    ...installer,
  },
  {
    name: 'installer: the digest not compared before the swap',
    file: HELPER,
    from: 'if (!now || *now != staged.digest) {',
    to: 'if (!now) {',
    ...installer,
  },
  {
    name: 'notifications: shown before permission',
    file: 'shell/src/platform/gtk/platform_operations.cpp',
    from: 'if (!notifications_granted_) return fail("Notification permission denied");',
    to: '',
    ...desktopNotifications,
  },
];

function sh(command, args) {
  return spawnSync(command, args, { cwd: ROOT, encoding: 'utf8', maxBuffer: 1 << 26 });
}

const wanted = process.argv.slice(2);
const chosen = MUTATIONS.filter((m) => !wanted.length || wanted.some((w) => m.name.includes(w)));
const results = [];
for (const mutation of chosen) {
  const path = join(ROOT, mutation.file);
  const original = readFileSync(path, 'utf8');
  const at = original.indexOf(mutation.from);
  if (at < 0 || original.indexOf(mutation.from, at + 1) >= 0) {
    results.push({ ...mutation, outcome: 'does not apply (the code changed)' });
    continue;
  }
  writeFileSync(path, original.replace(mutation.from, mutation.to));
  try {
    const build = sh('cmake', ['--build', BUILD, '-j2', '--target', ...mutation.target.split(' ')]);
    if (build.status !== 0) {
      // Not a verdict on the tests: the mutation itself needs rewriting.
      results.push({ ...mutation, outcome: 'does not build' });
      continue;
    }
    const run = sh(mutation.run[0], mutation.run.slice(1));
    const failed = [
      ...run.stdout.matchAll(/^\[ {2}FAILED {2}\] (\S+)/gm),
      ...run.stdout.matchAll(/^\s*not ok \d+ - (.+)$/gm),
    ].map((m) => m[1]);
    results.push({
      ...mutation,
      outcome: run.status === 0 ? 'SURVIVED' : `killed by ${[...new Set(failed)].join(', ')}`,
    });
  } finally {
    writeFileSync(path, original);
    process.stdout.write(`${results.at(-1).outcome.slice(0, 10).padEnd(10)}  ${mutation.name}\n`);
  }
}
// Put the test programs back to the code as it is.
sh('cmake', [
  '--build',
  BUILD,
  '-j2',
  '--target',
  ...new Set(chosen.flatMap((m) => m.target.split(' '))),
]);

console.log('\nMutations of the shell’s security checks');
for (const result of results) console.log(`- ${result.name}: ${result.outcome}`);
const survived = results.filter((r) => r.outcome === 'SURVIVED');
console.log(`\n${survived.length} of ${results.length} survived.`);
process.exitCode = results.some((r) => r.outcome.startsWith('does not')) ? 1 : 0;
