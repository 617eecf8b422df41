import type { RenderedSignature } from '@tarnwick/contract/signatures';
import { offerDownload } from '../api/download';
import { copyEmailSignature, isDesktop, isMobileAgent } from '../../desktop/bridge';

export const RICH_COPY_UNSUPPORTED =
  '서식 복사를 지원하지 않습니다. HTML 파일 저장 또는 HTML 소스 복사를 사용하세요.';
export const CLIPBOARD_UNAVAILABLE = '클립보드를 사용할 수 없습니다.';

/** What copying needs from its surroundings; tests hand in their own. */
export interface CopyEnvironment {
  desktop: boolean;
  userAgent: string;
  native: (html: string, plain: string, sourceOnly: boolean) => Promise<void>;
  clipboard: Clipboard | undefined;
  richItem: ((items: Record<string, Blob>) => ClipboardItem) | undefined;
}

function pageEnvironment(): CopyEnvironment {
  return {
    desktop: isDesktop,
    userAgent: navigator.userAgent,
    native: copyEmailSignature,
    clipboard: navigator.clipboard as Clipboard | undefined,
    richItem:
      typeof ClipboardItem === 'undefined' ? undefined : (items) => new ClipboardItem(items),
  };
}

/**
 * Puts a rendered signature on the clipboard: through the shell's native command on the desktop
 * (formatted, or the CID-referencing source alone), through the web clipboard in a browser. A
 * failure carries the text to show: the shell's phrase, the clipboard's own or the fixed one.
 */
export async function copySignature(
  signature: RenderedSignature,
  sourceOnly: boolean,
  environment: CopyEnvironment = pageEnvironment(),
): Promise<void> {
  if (environment.desktop && !isMobileAgent(environment.userAgent)) {
    await environment.native(
      sourceOnly ? signature.html : signature.preview_html,
      signature.plain,
      sourceOnly,
    );
    return;
  }
  const { clipboard, richItem } = environment;
  if (sourceOnly) {
    if (!clipboard) throw new Error(CLIPBOARD_UNAVAILABLE);
    await clipboard.writeText(signature.html);
    return;
  }
  if (!clipboard || typeof clipboard.write !== 'function' || !richItem)
    throw new Error(RICH_COPY_UNSUPPORTED);
  await clipboard.write([
    richItem({
      'text/html': new Blob([signature.preview_html], { type: 'text/html' }),
      'text/plain': new Blob([signature.plain], { type: 'text/plain' }),
    }),
  ]);
}

export const SIGNATURE_FILE_NAME = 'Tarnwick-signature.html';

/** The self-contained rendering as a file of its own; no server call. */
export function saveSignatureHtml(signature: RenderedSignature): void {
  const document = new Blob([`<!doctype html><meta charset="utf-8">${signature.preview_html}`], {
    type: 'text/html;charset=utf-8',
  });
  offerDownload(document, SIGNATURE_FILE_NAME);
}
