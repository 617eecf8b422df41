// Checks the built client in dist/: the entry script carries the sign-in screen, the frame and the
// core only, each screen is a chunk of its own, and the entry stays within its size budget.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const DIST = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist');

// The entry's budget: react-dom alone is over half of it, so every screen, dialog and chart must
// stay out (bench/size/run prints where each kilobyte goes).
const ENTRY_BUDGET_BYTES = 100 * 1024;

// Texts that exist in one screen's code and nowhere else.
const SCREEN_MARKERS = {
  home: '좋은 하루예요, Tarnwick.',
  tasks: '집중할 일, 함께 할 일',
  team: '조직과 역할을 관리하고, 입퇴사 권한을 점검합니다.',
  finance: '결제 원장과 비용을 기반으로, 수익의 흐름을 살펴봅니다.',
  monitoring: '서비스의 상태와 계측 출처를 확인합니다.',
  documents: '팀의 지식, 안전한 공간',
  chat: '팀의 생각과 업무를 채널에서 이어가세요.',
  activity: '모든 중요한 변화의 기록',
  settings: '안전하게 연결된 업무 공간',
  signatures: '업무 프로필에 맞는 서명을 고르고, 발신 계정마다 기본값을 설정합니다.',
  mail: '개인 메일과 공용 메일함을 함께 관리합니다.',
};

// A name ECharts gives every chart's container: present wherever the library's code is.
const ECHARTS_MARKER = '_echarts_instance_';

function entryScript() {
  const html = readFileSync(join(DIST, 'index.html'), 'utf8');
  const source = /<script type="module"[^>]* src="\.\/(assets\/[^"]+\.js)"/.exec(html)?.[1];
  assert.ok(source, 'the entry document names no module script');
  return { name: source, code: readFileSync(join(DIST, source), 'utf8') };
}

const chunks = () =>
  readdirSync(join(DIST, 'assets'))
    .filter((name) => name.endsWith('.js'))
    .map((name) => ({
      name: `assets/${name}`,
      code: readFileSync(join(DIST, 'assets', name), 'utf8'),
    }));

test('no screen is in the entry script, and each screen is a chunk of its own', () => {
  const entry = entryScript();
  const holders = {};
  for (const [screen, marker] of Object.entries(SCREEN_MARKERS)) {
    assert.ok(!entry.code.includes(marker), `the entry script carries the ${screen} screen`);
    holders[screen] = chunks()
      .filter((chunk) => chunk.code.includes(marker))
      .map((chunk) => chunk.name);
    assert.equal(holders[screen].length, 1, `${screen} is in ${holders[screen].length} chunks`);
  }
  assert.equal(new Set(Object.values(holders).flat()).size, Object.keys(SCREEN_MARKERS).length);
});

test(`the entry script stays within ${ENTRY_BUDGET_BYTES} bytes after Brotli`, () => {
  const { code } = entryScript();
  const size = brotliCompressSync(Buffer.from(code), {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
  }).length;
  console.log(`entry script: ${size} bytes after Brotli (budget ${ENTRY_BUDGET_BYTES})`);
  assert.ok(size <= ENTRY_BUDGET_BYTES, `${size} bytes`);
});

test('ECharts is in one chunk of its own, loaded only through the finance screen', () => {
  const entry = entryScript();
  const all = chunks();
  const holders = all.filter((chunk) => chunk.code.includes(ECHARTS_MARKER));
  assert.equal(holders.length, 1, `ECharts is in ${holders.map((chunk) => chunk.name)}`);
  const [charts] = holders;
  assert.notEqual(charts.name, entry.name, 'the entry script carries ECharts');
  for (const [screen, marker] of Object.entries(SCREEN_MARKERS))
    assert.ok(!charts.code.includes(marker), `the chart chunk carries the ${screen} screen`);

  // Nothing imports the chart chunk statically; only the finance screen asks for it, on demand.
  const file = charts.name.slice('assets/'.length);
  const staticImport = new RegExp(`(?:from|import)\\s*["'\`]\\./${file.replace('.', '\\.')}`);
  const dynamicImport = `import(\`./${file}\`)`;
  for (const chunk of all) assert.ok(!staticImport.test(chunk.code), `${chunk.name} imports it`);
  const askers = all.filter((chunk) => chunk.code.includes(dynamicImport)).map((c) => c.name);
  const finance = all.find((chunk) => chunk.code.includes(SCREEN_MARKERS.finance));
  assert.deepEqual(askers, [finance.name]);

  // The entry document may fetch it early, as a preload that runs nothing.
  const html = readFileSync(join(DIST, 'index.html'), 'utf8');
  assert.ok(!new RegExp(`<script[^>]*${file}`).test(html), 'the entry document runs the charts');
  assert.match(
    html,
    new RegExp(`<link rel="modulepreload" crossorigin href="\\./${charts.name}">`),
  );
});
