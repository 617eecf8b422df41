import { desktopGlobal, isDesktop, type TarnwickGlobal } from '../../desktop/bridge';

export { isDesktop };

export const DESKTOP_NEEDS_HTTPS = '데스크톱 API는 HTTPS가 필요합니다';

/**
 * Inside the shell the API lives on the company's HTTPS origin under "/hq-api"; in a browser the page's
 * own origin serves it, so the base is empty. A desktop page must never send its bearer token over
 * plain HTTP, so a non-HTTPS origin stops the client before any screen exists.
 */
export function resolveApiBase(shell: Pick<TarnwickGlobal, 'apiOrigin'> | undefined): string {
  if (!shell) return '';
  const base = `${shell.apiOrigin.replace(/\/+$/, '')}/hq-api`;
  if (!base.startsWith('https://')) throw new Error(DESKTOP_NEEDS_HTTPS);
  return base;
}

export const apiBase: string = resolveApiBase(desktopGlobal());
