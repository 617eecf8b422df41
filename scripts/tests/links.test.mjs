// The project's Markdown pages link to each other by relative paths; a page moved or a heading
// renamed must fail the run rather than leave a reader at a dead end.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { deadLinks, markdownFiles } from '../check-links.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

describe('Markdown links', () => {
  it("every relative link in the project's pages leads to a file and heading that exist", () => {
    const files = markdownFiles(repo);
    assert.ok(files.includes('README.md'), 'the README is among the pages checked');
    const dead = deadLinks(repo, files).map(
      ({ file, line, target, why }) => `${file}:${line}: ${target} (${why})`,
    );
    assert.deepEqual(dead, []);
  });
});

describe('the link check', () => {
  // A small tree: the page under test is page.md at its root, linking into guide/.
  const outside = mkdtempSync(join(tmpdir(), 'tarnwick-links-'));
  after(() => rmSync(outside, { recursive: true, force: true }));
  const root = join(outside, 'repo');
  const files = {
    'guide/README.md': '# Guide\n\n## `make test` and its runner\n\n## Notes\n\n## Notes\n',
    'guide/with space.md': '# Spaced\n',
    'guide/shot.png': '',
    'empty/.keep': '',
  };
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, name)), { recursive: true });
    writeFileSync(join(root, name), text);
  }
  writeFileSync(join(outside, 'beside.md'), '# Beside the repository\n');

  const cases = [
    ['a page beside it', '[g](guide/README.md)', null],
    ['a page that is not there', '[g](guide/READ.md)', 'no such file'],
    ['a folder', '[e](empty/)', null],
    ['an image', '![s](guide/shot.png)', null],
    ['an image that is not there', '![s](guide/shot.webp)', 'no such file'],
    ['a heading with a code span', '[g](guide/README.md#make-test-and-its-runner)', null],
    ['the second of two equal headings', '[g](guide/README.md#notes-1)', null],
    ['a third that does not exist', '[g](guide/README.md#notes-2)', 'no such heading'],
    ['a heading of its own page', '[top](#the-page)', null],
    ['a missing heading of its own page', '[top](#the-pages)', 'no such heading'],
    ['a path from the repository root', '[g](/guide/README.md)', null],
    ['a name with a space, encoded', '[w](guide/with%20space.md)', null],
    ['a name with a space, in brackets', '[w](<guide/with space.md> "title")', null],
    ['a reference definition', '[guide]: guide/README.md', null],
    ['a dead reference definition', '[guide]: guide/gone.md', 'no such file'],
    ['a file outside the repository', '[b](../beside.md)', 'outside the repository'],
    ['a web address', '[w](https://example.com/gone.md)', null],
    ['a mail address', '[m](mailto:hq@tarnwick.example)', null],
    ['a link shown in a code span', 'Write `[g](guide/gone.md)` for a link.', null],
    ['a link shown in a fenced block', '```md\n[g](guide/gone.md)\n```', null],
  ];
  for (const [what, markdown, why] of cases) {
    it(`${what}: ${why ?? 'leads somewhere'}`, () => {
      writeFileSync(join(root, 'page.md'), `# The page\n\nSee\n${markdown}\n`);
      const dead = deadLinks(root, ['page.md']);
      assert.deepEqual(
        dead.map((link) => link.why),
        why ? [why] : [],
      );
      // The line is where the link is written, so the report leads to it.
      if (why) assert.equal(dead[0].line, 4);
    });
  }
});
