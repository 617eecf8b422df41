// Size benchmark: the entry script and every other script chunk of dist/ after Brotli (quality 11,
// as a web server would serve them), the entry against its budget. Reads what `make build` left in
// dist/; the entry is the one script the entry document loads.
import { readFileSync, readdirSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const ENTRY_BUDGET_KB = 100;
const dist = resolve(dirname(fileURLToPath(import.meta.url)), '../../dist');

let html;
try {
  html = readFileSync(join(dist, 'index.html'), 'utf8');
} catch {
  console.error('build the client first: make build');
  process.exit(1);
}
const entrySrc = html.match(/<script[^>]*type="module"[^>]*src="([^"]+)"/)?.[1];
if (!entrySrc) {
  console.error('dist/index.html loads no module script');
  process.exit(1);
}
const entry = basename(entrySrc);

const kb = (bytes) => bytes / 1024;
const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const rows = readdirSync(join(dist, 'assets'))
  .filter((name) => name.endsWith('.js'))
  .map((name) => {
    const bytes = readFileSync(join(dist, 'assets', name));
    return { name, raw: bytes.length, br: brotli(bytes) };
  })
  .sort((a, b) => (a.name === entry ? -1 : b.name === entry ? 1 : b.br - a.br));

console.log('script                                    minified    brotli');
for (const row of rows) {
  const label = row.name === entry ? `${row.name} (entry)` : row.name;
  console.log(
    `${label.padEnd(40)} ${kb(row.raw).toFixed(1).padStart(8)} KB ${kb(row.br).toFixed(1).padStart(7)} KB`,
  );
}
const entryRow = rows.find((row) => row.name === entry);
const entryKb = kb(entryRow.br);
const verdict = entryKb <= ENTRY_BUDGET_KB ? 'within' : 'OVER';
console.log(
  `entry: ${entryKb.toFixed(1)} KB after Brotli, ${verdict} the budget (goal ≤ ${ENTRY_BUDGET_KB} KB)`,
);
