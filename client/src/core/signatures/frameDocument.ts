/** The preview document's own policy: styles inline, images only as data addresses, nothing else. */
export const PREVIEW_POLICY =
  "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";

/**
 * Shows images as blocked. Only double-quoted values are touched; a single-quoted one stays, and the
 * document's policy still keeps it from loading anything but a data address.
 */
export function blockImages(html: string): string {
  return html.replace(/src="[^"]*"/g, 'src="data:,"');
}

export interface DocumentOptions {
  dark: boolean;
  mini: boolean;
  blocked: boolean;
}

const EMPTY =
  '<p style="font-family:\'Segoe UI\',sans-serif;font-size:14px;color:#777;margin:0">서명 없음</p>';

export function previewDocument(html: string, options: DocumentOptions): string {
  const shown = options.blocked ? blockImages(html) : html;
  const style = [
    'html,body{margin:0;padding:0}',
    `body{padding:${options.mini ? 8 : 16}px;background:${options.dark ? '#18181b' : '#fff'};box-sizing:border-box;color-scheme:light}`,
    '*,*::before,*::after{box-sizing:border-box}',
    'table{max-width:100%}',
    'a{overflow-wrap:anywhere;word-break:break-all}',
  ].join('');
  return (
    '<!doctype html><html lang="ko"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width">' +
    `<meta http-equiv="Content-Security-Policy" content="${PREVIEW_POLICY}">` +
    `<style>${style}</style></head><body>${shown === '' ? EMPTY : shown}</body></html>`
  );
}
