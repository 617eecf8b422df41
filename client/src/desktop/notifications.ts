// The page's side of the shell's notification service, loaded only when something is to be shown
// or permission is asked for. The shell posts to the desktop's notification centre and refuses to
// post until the user has granted permission in this launch.
import { invoke } from './bridge';

/** Whether the user has already granted permission; a failed question counts as not granted. */
export async function isPermissionGranted(): Promise<boolean> {
  try {
    return (await invoke('notification.is_permission_granted')) === true;
  } catch {
    return false;
  }
}

/** Asks the system; answers its verdict ("granted", "denied" or "default"). */
export async function requestPermission(): Promise<string> {
  const verdict = await invoke('notification.request_permission');
  return typeof verdict === 'string' ? verdict : 'default';
}

export async function sendNotification(title: string, body: string): Promise<void> {
  await invoke('notification.notify', { title, body });
}
