// Finds the relative links in the project's Markdown files that lead nowhere: a file or folder that
// does not exist, or a heading (#fragment) that the linked Markdown file does not have. Addresses
// with a scheme (https:, mailto:) are left alone: they need the network and change on their own.
//
//   node scripts/check-links.mjs      prints each dead link as "file:line: target (why)"; exit 1
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// Fenced blocks and code spans show Markdown rather than use it: nothing inside them is a link.
const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const CODE_SPAN = /(`+)[^`]*?\1/g;
// [text](target "title"), ![alt](<target with spaces>), and reference definitions [id]: target.
const INLINE = /!?\[(?:[^\]\\]|\\.)*\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)/g;
const DEFINITION = /^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)/;
const SCHEME = /^[a-z][a-z\d+.-]*:/i;

// The lines of a Markdown file, with null for those inside a fenced block.
const unfencedLines = (text) => {
  let fence = null;
  return text.split('\n').map((line) => {
    const marker = FENCE.exec(line)?.[1];
    if (fence) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = null;
      return null;
    }
    if (marker) fence = marker;
    return marker ? null : line;
  });
};

// The anchors GitHub gives a file's headings: lower case, punctuation dropped, spaces as hyphens,
// and "-1", "-2"… after a repeated one. Code spans in a heading keep their text.
export const headingAnchors = (text) => {
  const anchors = new Set();
  const seen = new Map();
  for (const line of unfencedLines(text)) {
    const heading = line === null ? null : /^ {0,3}#{1,6}\s+(.*?)(?:\s+#+)?\s*$/.exec(line);
    if (!heading) continue;
    const slug = heading[1]
      .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
      .toLowerCase()
      .replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '')
      .replace(/ /g, '-');
    const count = seen.get(slug) ?? 0;
    seen.set(slug, count + 1);
    anchors.add(count === 0 ? slug : `${slug}-${count}`);
  }
  return anchors;
};

// Every link target written in `text`, with the line it is on.
export const linkTargets = (text) => {
  const targets = [];
  unfencedLines(text).forEach((fullLine, index) => {
    if (fullLine === null) return;
    const line = fullLine.replace(CODE_SPAN, (span) => ' '.repeat(span.length));
    const definition = DEFINITION.exec(line);
    const found = definition ? [definition[1]] : [...line.matchAll(INLINE)].map((m) => m[1]);
    for (const raw of found) {
      const target = raw.startsWith('<') ? raw.slice(1, -1) : raw;
      targets.push({ line: index + 1, target });
    }
  });
  return targets;
};

// The dead relative links of `files` (paths relative to `root`), as {file, line, target, why}.
export const deadLinks = (root, files) => {
  const dead = [];
  const anchorsOf = new Map();
  const anchors = (path) => {
    if (!anchorsOf.has(path)) anchorsOf.set(path, headingAnchors(readFileSync(path, 'utf8')));
    return anchorsOf.get(path);
  };
  for (const file of files) {
    const source = join(root, file);
    for (const { line, target } of linkTargets(readFileSync(source, 'utf8'))) {
      if (target === '' || SCHEME.test(target)) continue;
      const hash = target.indexOf('#');
      const pathPart = (hash < 0 ? target : target.slice(0, hash)).replace(/\?.*$/, '');
      const fragment = hash < 0 ? '' : target.slice(hash + 1);
      let path;
      let heading;
      try {
        path = decodeURIComponent(pathPart);
        heading = decodeURIComponent(fragment).toLowerCase();
      } catch {
        dead.push({ file, line, target, why: 'not a valid address' });
        continue;
      }
      // A path from the root of the repository, as GitHub reads a leading slash.
      const resolved =
        path === ''
          ? source
          : resolve(path.startsWith('/') ? root : dirname(source), path.replace(/^\//, ''));
      const fromRoot = relative(root, resolved);
      if (fromRoot === '..' || fromRoot.startsWith(`..${sep}`)) {
        dead.push({ file, line, target, why: 'outside the repository' });
      } else if (!existsSync(resolved)) {
        dead.push({ file, line, target, why: 'no such file' });
      } else if (
        fragment !== '' &&
        statSync(resolved).isFile() &&
        resolved.endsWith('.md') &&
        !anchors(resolved).has(heading)
      ) {
        dead.push({ file, line, target, why: 'no such heading' });
      }
    }
  }
  return dead;
};

// The Markdown files git knows of or would add, so a new page is checked before its first commit.
export const markdownFiles = (root) =>
  execFileSync('git', ['ls-files', '--cached', '--others', '--exclude-standard', '*.md'], {
    cwd: root,
    encoding: 'utf8',
  })
    .split('\n')
    .filter((file) => file !== '' && existsSync(join(root, file)));

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
  const dead = deadLinks(root, markdownFiles(root));
  for (const { file, line, target, why } of dead)
    console.log(`${file}:${line}: ${target} (${why})`);
  process.exitCode = dead.length === 0 ? 0 : 1;
}
