import { isDesktop } from '../api/base';

export const BROWSER_NOTIFICATION_TEXT = 'OS 알림은 데스크톱 앱에서 사용할 수 있습니다.';

export type SystemNotifications = typeof import('../../desktop/notifications');

/** The shell's notification service, fetched the first time anything needs it. */
export const loadSystemNotifications = (): Promise<SystemNotifications> =>
  import('../../desktop/notifications');

/**
 * Asks the operating system for permission to show notifications. The verdict is not reported:
 * the notification centre checks it before each announcement. A browser has no such permission to
 * give, which is a failure with its own text.
 */
export async function allowSystemNotifications(
  desktop: boolean = isDesktop,
  load: () => Promise<Pick<SystemNotifications, 'requestPermission'>> = loadSystemNotifications,
): Promise<void> {
  if (!desktop) throw new Error(BROWSER_NOTIFICATION_TEXT);
  await (await load()).requestPermission();
}
