// The content security policy and page visibility as the real web view applies them, on a
// program that embeds a small fixture page instead of the client.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { driverSession, program, waitFor, x } from './desktop.mjs';

describe('the entry document in the real web view', () => {
  let session;
  let foreign;
  let foreignHits = 0;
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-policy-'));
  // A home of its own whose download folder already holds a file of the name a download takes.
  const home = join(dataHome, 'home');
  const downloads = join(home, 'Downloads');

  before(async () => {
    foreign = createServer((request, response) => {
      foreignHits += 1;
      response.writeHead(200, { 'Content-Type': 'text/javascript' });
      response.end('window.policyProbe.foreignScriptRan = true;');
    });
    foreign.listen(0, '127.0.0.1');
    await once(foreign, 'listening');
    mkdirSync(downloads, { recursive: true });
    mkdirSync(join(home, 'config'));
    writeFileSync(join(home, 'config/user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    writeFileSync(join(downloads, 'report.csv'), 'kept');
    session = await driverSession(program('tarnwick-hq-policy-fixture'), [], {
      XDG_DATA_HOME: dataHome,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
    });
  });

  after(async () => {
    await session?.close();
    foreign?.close();
    rmSync(dataHome, { recursive: true, force: true });
  });

  test('is served from the shell’s own scheme', async () => {
    assert.equal(await session.url(), 'tarnwick://localhost/index.html');
  });

  test('blocks inline scripts and eval, and applies inline styles', async () => {
    const [probe, inlineRan, color, width] = await session.execute(`
      const styled = document.getElementById('styled');
      return [window.policyProbe, window.inlineScriptRan === true,
              getComputedStyle(styled).color, getComputedStyle(styled).width];`);
    assert.equal(inlineRan, false);
    assert.equal(probe.evalRan, false);
    assert.equal(probe.evalError, 'EvalError');
    assert.equal(color, 'rgb(1, 2, 3)');
    assert.equal(width, '123px');
  });

  test('blocks a script from another origin before it is requested', async () => {
    const url = `http://127.0.0.1:${foreign.address().port}/probe.js`;
    const outcome = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.loadForeignScript(arguments[0]).then(done);`,
      [url],
    );
    assert.equal(outcome, 'blocked');
    assert.equal(foreignHits, 0);
    assert.equal(await session.execute('return window.policyProbe.foreignScriptRan'), false);
  });

  test('opening a window goes nowhere', async () => {
    const url = `http://127.0.0.1:${foreign.address().port}/elsewhere.html`;
    assert.equal(await session.execute('return window.open(arguments[0])', [url]), null);
    assert.equal(foreignHits, 0);
  });

  // A refused navigation leaves no trace in the page to wait for. The shell decides a navigation
  // when the web view asks, before it reads the page's next message: so once the page has
  // answered after asking, the decision is made, and one let through would already be the
  // window's address. Each way of navigating is first shown to work on the shell's own content;
  // each attempt is made alone, as a second navigation would cancel the first before it is
  // decided.
  for (const [way, script] of [
    [
      'a link',
      `const link = document.createElement('a');
       link.href = arguments[0];
       document.body.appendChild(link);
       link.click();`,
    ],
    ['an assignment to location', 'window.location.href = arguments[0];'],
  ]) {
    test(`navigating away by ${way} goes nowhere`, async () => {
      // Answers once the navigation has been asked for, before the page can be replaced.
      const navigate = (target) =>
        session
          .executeAsync(`${script}\nsetTimeout(arguments[arguments.length - 1], 0);`, [target])
          .catch(() => {});
      const own = `tarnwick://localhost/index.html?by=${encodeURIComponent(way)}`;
      await navigate(own);
      await waitFor(async () => (await session.url().catch(() => null)) === own, {
        what: `the page to follow ${way} within its own content`,
      });
      await waitFor(() => session.execute('return typeof window.policyProbe === "object"'), {
        what: 'the page to load again',
      });

      await navigate(`http://127.0.0.1:${foreign.address().port}/elsewhere.html`);
      // One more answer from the page, to the program the decision was asked of.
      assert.equal(await session.execute('return location.href'), own);
      assert.equal(await session.url(), own);
      assert.equal(await session.execute('return typeof window.policyProbe'), 'object');
      assert.equal(foreignHits, 0);
    });
  }

  // A top-level about:srcdoc commits before the shell can tell it from an inline frame's; the
  // shell then loads its own entry document again, so the window may be reloaded but never shows
  // the page's document.
  test('the window is never replaced by a document of the page’s making', async () => {
    const ownDocument = async () => {
      const url = new URL(await session.url());
      return `${url.protocol}//${url.host}${url.pathname}`;
    };
    const own = await ownDocument();
    // A blob of the page's making is made in the document that navigates to it; the others are
    // addresses. about:srcdoc comes last, as it may reload the page.
    const blob = `URL.createObjectURL(new Blob(
      ['<h1>Tarnwick HQ</h1><form><input name=password></form>'], { type: 'text/html' }))`;
    for (const target of [
      'data:text/html,<h1>Tarnwick HQ</h1><form><input name=password></form>',
      'about:blank',
      blob,
      'about:srcdoc',
    ]) {
      await session.execute(
        `const target = arguments[0] === arguments[1] ? ${blob} : arguments[0];
         const link = document.createElement('a');
         link.href = target;
         link.target = '_top';
         document.body.appendChild(link);
         link.click();
         window.location.href = target;`,
        [target, blob],
      );
      await new Promise((resolve) => setTimeout(resolve, 1000));
      assert.equal(await ownDocument(), own, target);
      assert.equal(await session.execute('return typeof window.policyProbe'), 'object', target);
    }
    // Inline frames keep their own documents.
    const inner = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p id="inner">inline</p>';
      frame.onload = () => done(frame.contentDocument.getElementById('inner')?.textContent ?? null);
      document.body.appendChild(frame);`);
    assert.equal(inner, 'inline');
  });

  test('downloads are saved in the download folder, visible, and never over a file', async () => {
    const saved = () => readdirSync(downloads).filter((name) => !name.endsWith('.wkdownload'));
    for (const [name, text] of [
      ['report.csv', 'first'],
      ['.profile', 'was hidden'],
      ['report.csv', 'second'],
    ]) {
      const before = saved().length;
      await session.execute(
        `const link = document.createElement('a');
         link.href = URL.createObjectURL(new Blob([arguments[1]], { type: 'text/plain' }));
         link.download = arguments[0];
         document.body.appendChild(link);
         link.click();`,
        [name, text],
      );
      await waitFor(() => saved().length > before, { what: `the download of ${name}` });
    }
    const content = (name) =>
      waitFor(
        () => {
          const text = readFileSync(join(downloads, name), 'utf8');
          return text === '' ? null : text;
        },
        { what: `${name} to be written` },
      );
    assert.deepEqual(saved().sort(), ['profile', 'report (2).csv', 'report (3).csv', 'report.csv']);
    assert.equal(await content('report.csv'), 'kept');
    assert.equal(await content('report (2).csv'), 'first');
    assert.equal(await content('report (3).csv'), 'second');
    assert.equal(await content('profile'), 'was hidden');
    // The page stays what it was: a download is no navigation.
    assert.equal(await session.execute('return typeof window.policyProbe'), 'object');
  });

  test('a hidden window makes the page hidden', async () => {
    // On a busy machine the page may load before the window manager has put the window on
    // screen, so it can begin hidden: the window must be seen first.
    const state = () => session.execute('return document.visibilityState');
    await waitFor(async () => (await state()) === 'visible', { what: 'visibilityState visible' });
    const ids = (await x('xdotool', 'search', '--name', '^Tarnwick HQ$')).split('\n');
    for (const id of ids) await x('wmctrl', '-i', '-c', id).catch(() => {});
    await waitFor(async () => (await state()) === 'hidden', { what: 'visibilityState hidden' });
    const seen = await session.execute('return window.policyProbe.visibility');
    assert.deepEqual(seen.slice(-2), ['visible', 'hidden'], seen.join(' → '));
  });
});
