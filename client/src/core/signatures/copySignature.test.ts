import { describe, expect, it, vi } from 'vitest';
import type { RenderedSignature } from '@tarnwick/contract/signatures';
import {
  copySignature,
  RICH_COPY_UNSUPPORTED,
  saveSignatureHtml,
  type CopyEnvironment,
} from './copySignature';

const SIGNATURE: RenderedSignature = {
  preview_html: '<img src="data:image/svg+xml;base64,AA=="><b>김하린</b>',
  html: '<img src="cid:logo@tarnwick.kr"><b>김하린</b>',
  plain: '-- \n김하린',
};

/** jsdom's Blob has no text(). */
const read = (blob: Blob | undefined) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob ?? new Blob([]));
  });

const DESKTOP_AGENT = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';
const IPAD_AGENT = 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15';

function environment(overrides: Partial<CopyEnvironment> = {}) {
  const clipboard = { writeText: vi.fn(async () => {}), write: vi.fn(async () => {}) };
  const env: CopyEnvironment = {
    desktop: false,
    userAgent: DESKTOP_AGENT,
    native: vi.fn(async () => {}),
    clipboard: clipboard as unknown as Clipboard,
    richItem: (items) => ({ items }) as unknown as ClipboardItem,
    ...overrides,
  };
  return { env, clipboard };
}

describe('copySignature', () => {
  it.each([
    [false, SIGNATURE.preview_html],
    [true, SIGNATURE.html],
  ])('on the desktop hands the shell the right form (sourceOnly %s)', async (sourceOnly, html) => {
    const { env, clipboard } = environment({ desktop: true });
    await copySignature(SIGNATURE, sourceOnly, env);
    expect(env.native).toHaveBeenCalledWith(html, SIGNATURE.plain, sourceOnly);
    expect(clipboard.write).not.toHaveBeenCalled();
    expect(clipboard.writeText).not.toHaveBeenCalled();
  });

  it("passes the shell's refusal on as its text", async () => {
    const native = vi.fn(async () => {
      throw new Error('Signature too large');
    });
    const { env } = environment({ desktop: true, native });
    await expect(copySignature(SIGNATURE, false, env)).rejects.toThrow('Signature too large');
  });

  it('in a browser copies the source as text, or the rendering as HTML and plain text', async () => {
    const { env, clipboard } = environment();
    await copySignature(SIGNATURE, true, env);
    expect(clipboard.writeText).toHaveBeenCalledWith(SIGNATURE.html);

    await copySignature(SIGNATURE, false, env);
    const [[items]] = clipboard.write.mock.calls as unknown as [
      [{ items: Record<string, Blob> }[]],
    ];
    const item = items[0]?.items ?? {};
    expect(Object.keys(item)).toEqual(['text/html', 'text/plain']);
    expect(await read(item['text/html'])).toBe(SIGNATURE.preview_html);
    expect(await read(item['text/plain'])).toBe(SIGNATURE.plain);
  });

  it('a mobile agent inside the shell uses the web clipboard', async () => {
    const { env, clipboard } = environment({ desktop: true, userAgent: IPAD_AGENT });
    await copySignature(SIGNATURE, true, env);
    expect(env.native).not.toHaveBeenCalled();
    expect(clipboard.writeText).toHaveBeenCalledWith(SIGNATURE.html);
  });

  it('without rich clipboard items fails with the fixed text', async () => {
    const { env } = environment({ richItem: undefined });
    await expect(copySignature(SIGNATURE, false, env)).rejects.toThrow(RICH_COPY_UNSUPPORTED);
  });
});

describe('saveSignatureHtml', () => {
  it('offers the self-contained rendering as Tarnwick-signature.html and releases the address', async () => {
    const made: Blob[] = [];
    const create = vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      made.push(blob as Blob);
      return 'blob:signature';
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    let downloaded = '';
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      downloaded = this.download;
    });
    try {
      saveSignatureHtml(SIGNATURE);
      expect(downloaded).toBe('Tarnwick-signature.html');
      expect(made[0]?.type).toBe('text/html;charset=utf-8');
      expect(await read(made[0])).toBe(
        `<!doctype html><meta charset="utf-8">${SIGNATURE.preview_html}`,
      );
      expect(revoke).toHaveBeenCalledWith('blob:signature');
    } finally {
      create.mockRestore();
      revoke.mockRestore();
      click.mockRestore();
    }
  });
});
