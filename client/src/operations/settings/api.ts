import { useMutation } from '@tanstack/react-query';
import type { WorkspaceSettings } from '@tarnwick/contract/auth';
import type { DeviceSession } from '@tarnwick/contract/sessions';
import { pathQuery, request } from '../../core/api/client';
import { useRead } from '../../core/api/read';

/** The frame reads its mode from the same entry. */
export const SETTINGS_PATH = '/settings';
export const SESSIONS_PATH = '/sessions';

export function useSettings() {
  return useRead(pathQuery<WorkspaceSettings>(SETTINGS_PATH));
}

/** A plain list, not under `items`. */
export function useSessions() {
  return useRead(pathQuery<DeviceSession[]>(SESSIONS_PATH));
}

/** Sent at once, without confirmation; only a success reads the list again (through `onDone`). */
export function useRevokeSession(onDone: () => unknown) {
  return useMutation({
    mutationFn: (id: string) =>
      request(`${SESSIONS_PATH}/${encodeURIComponent(id)}`, { method: 'DELETE' }),
    onSuccess: () => void onDone(),
  });
}
