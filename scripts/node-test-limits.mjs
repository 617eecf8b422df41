// Preloaded into node --test runs by scripts/test-all.mjs (node --import): gives every test and
// every hook a time limit of TARNWICK_TEST_LIMIT_MS unless it sets its own. Node's own
// --test-timeout only limits each file as a whole, so without this one stuck test (a WebDriver
// session that never answers) would hold its file until the file's limit ran out.
import { createRequire, syncBuiltinESMExports } from 'node:module';

const limit = Number(process.env.TARNWICK_TEST_LIMIT_MS);
const nodeTest = createRequire(import.meta.url)('node:test');

// test(name?, options?, fn?) and it(...) as node:test accepts them, with the limit as default.
const limitedTest = (register) =>
  function (...args) {
    const fn = typeof args.at(-1) === 'function' ? args.pop() : undefined;
    const name = typeof args[0] === 'string' ? args.shift() : undefined;
    const options = { timeout: limit, ...args[0] };
    return register(...(name === undefined ? [] : [name]), options, ...(fn ? [fn] : []));
  };
// before(fn, options?) and the other hooks.
const limitedHook = (register) =>
  function (fn, options) {
    return register(fn, { timeout: limit, ...options });
  };

if (limit > 0) {
  for (const [names, wrap] of [
    [['test', 'it'], limitedTest],
    [['before', 'after', 'beforeEach', 'afterEach'], limitedHook],
  ]) {
    for (const name of names) {
      const original = nodeTest[name];
      // test.skip, it.todo and the like keep working through the copied properties.
      nodeTest[name] = Object.assign(wrap(original), original);
    }
  }
  syncBuiltinESMExports();
}
