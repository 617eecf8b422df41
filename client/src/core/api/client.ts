// The one API client of the page, with its session and query cache. Screens import from here.
import {
  deleteRefreshToken,
  isDesktop,
  readRefreshToken,
  storeRefreshToken,
} from '../../desktop/bridge';
import { apiBase } from './base';
import { createApiClient, memoryKeeper, type RefreshTokenKeeper } from './createApiClient';
import { createQueryClient } from './queryCache';
import { createSessionStore, useSessionStore, type SessionState } from './session';

export { apiBase, isDesktop } from './base';
export { ApiError } from './errors';
export { hasPermission } from './permissions';

const desktopKeeper: RefreshTokenKeeper = {
  read: readRefreshToken,
  save: storeRefreshToken,
  clear: deleteRefreshToken,
};

export const queryClient = createQueryClient();
export const sessionStore = createSessionStore(queryClient);

export const {
  request,
  postJson,
  patchJson,
  pathQuery,
  saveRefreshToken,
  refreshAccess,
  restoreSession,
  signOut,
  downloadFile,
} = createApiClient({
  apiBase,
  pageOrigin: window.location.origin,
  session: sessionStore,
  keeper: isDesktop ? desktopKeeper : memoryKeeper(),
  fetch: (input, init) => globalThis.fetch(input, init),
});

export function useSession(): SessionState {
  return useSessionStore(sessionStore);
}
