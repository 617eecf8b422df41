// Checks the built client in dist/: the client's own words are drawn from the small Pretendard
// interface file alone, so a screen of them (the sign-in screen) never loads, nor holds in memory,
// the larger file of common glyphs. scripts/fetch-fonts chooses those characters from the same
// sources read here; a word added since then shows up below as a character to fetch the fonts for.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const DIST = join(REPO, 'dist');
// The text the client writes, as scripts/fetch-fonts reads it; tests and fixtures are never shown.
const TEXT_FOLDERS = ['client/src', 'contract/src'];

/** `U+20-7E,U+A0,U+4??` as a test for one code point. */
function parseUnicodeRange(text) {
  const spans = text.split(',').map((part) => {
    const [low, high = low] = part.trim().replace(/^U\+/i, '').split('-');
    return [parseInt(low.replace(/\?/g, '0'), 16), parseInt(high.replace(/\?/g, 'F'), 16)];
  });
  return (cp) => spans.some(([low, high]) => low <= cp && cp <= high);
}

/** Each Pretendard face of the built style sheets, by the part of its file name after the dash. */
function pretendardFaces() {
  const faces = {};
  for (const name of readdirSync(join(DIST, 'assets')).filter((n) => n.endsWith('.css'))) {
    const css = readFileSync(join(DIST, 'assets', name), 'utf8');
    for (const [face] of css.matchAll(/@font-face\{[^}]*\}/g)) {
      if (!/font-family:\s*"?Pretendard"?[;}]/.test(face)) continue;
      const file = /PretendardVariable-(\w+)\.woff2/.exec(face)?.[1];
      const range = /unicode-range:([^;}]+)/.exec(face)?.[1];
      assert.ok(
        file && range,
        `a Pretendard face without a file or a range: ${face.slice(0, 120)}`,
      );
      faces[file] = parseUnicodeRange(range);
    }
  }
  return faces;
}

function* clientSources(folder) {
  for (const entry of readdirSync(join(REPO, folder), { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'testing') yield* clientSources(path);
    } else if (/\.tsx?$/.test(entry.name) && !entry.name.includes('.test.')) {
      yield path;
    }
  }
}

test('unicode-range syntax: single points, spans and wildcards', () => {
  const inRange = parseUnicodeRange('U+20-7E, U+A0,U+4??');
  const cases = [
    [0x1f, false],
    [0x20, true],
    [0x7e, true],
    [0x7f, false],
    [0xa0, true],
    [0xa1, false],
    [0x400, true],
    [0x4ff, true],
    [0x500, false],
  ];
  for (const [cp, expected] of cases) assert.equal(inRange(cp), expected, `U+${cp.toString(16)}`);
});

test("the client's own text needs no Pretendard file but the interface one", () => {
  const faces = pretendardFaces();
  assert.deepEqual(Object.keys(faces).sort(), ['core', 'extended', 'interface']);
  const missing = [];
  for (const folder of TEXT_FOLDERS) {
    for (const path of clientSources(folder)) {
      for (const ch of new Set(readFileSync(join(REPO, path), 'utf8'))) {
        const cp = ch.codePointAt(0);
        if (faces.core(cp)) missing.push(`${ch} (U+${cp.toString(16).toUpperCase()}) in ${path}`);
      }
    }
  }
  assert.deepEqual(missing, [], 'run scripts/fetch-fonts for the new text');
  // The sign-in screen's words, as a sample that the interface face really holds them.
  for (const ch of '오늘의한곳에서초대받은회사계정으로로그인하세요업무공간열기') {
    assert.ok(faces.interface(ch.codePointAt(0)), ch);
  }
});
