// The page's side of the shell bridge. The shell injects a frozen `window.__TARNWICK__` at document
// start; a plain browser has none, which is how the client tells the two apart.

export interface TarnwickGlobal {
  invoke(command: string, args?: object): Promise<unknown>;
  /** Opens a channel for shell-to-page events (download progress); answers its id. */
  channel(onMessage: (payload: unknown) => void): number;
  closeChannel(id: number): void;
  /** HTTPS origin of the workspace server, without a trailing slash. */
  readonly apiOrigin: string;
  /** Whether the web content runs in its sandbox; false where the machine cannot make one. */
  readonly webSandbox?: boolean;
}

declare global {
  interface Window {
    readonly __TARNWICK__?: TarnwickGlobal;
  }
}

export function desktopGlobal(): TarnwickGlobal | undefined {
  return typeof window === 'undefined' ? undefined : window.__TARNWICK__;
}

export const isDesktop: boolean = desktopGlobal() !== undefined;

const MOBILE_AGENT = /Android|iPhone|iPad/i;

export function isMobileAgent(userAgent: string = navigator.userAgent): boolean {
  return MOBILE_AGENT.test(userAgent);
}

/** Only the desktop shell can install a signed build of itself; a phone or tablet never gets updates. */
export function updatesEnabled(): boolean {
  return desktopGlobal() !== undefined && !isMobileAgent();
}

/** Native commands reject with their fixed English phrase as the bare value; that phrase is the message. */
export class NativeCommandError extends Error {
  override name = 'NativeCommandError';
}

export async function invoke(command: string, args?: object): Promise<unknown> {
  const shell = desktopGlobal();
  if (!shell) throw new NativeCommandError('Not running inside Tarnwick HQ');
  try {
    return await shell.invoke(command, args);
  } catch (failure) {
    throw new NativeCommandError(failure instanceof Error ? failure.message : String(failure));
  }
}

export async function storeRefreshToken(value: string): Promise<void> {
  await invoke('store_refresh_token', { value });
}

export async function readRefreshToken(): Promise<string> {
  const value = await invoke('read_refresh_token');
  if (typeof value !== 'string') throw new NativeCommandError('No stored credential');
  return value;
}

export async function deleteRefreshToken(): Promise<void> {
  await invoke('delete_refresh_token');
}

export async function copyEmailSignature(
  html: string,
  plain: string,
  sourceOnly: boolean,
): Promise<void> {
  await invoke('copy_email_signature', { html, plain, sourceOnly });
}
