import type { Permission } from '@tarnwick/contract/auth';
import { lazyScreen, type LazyScreen } from './lazyScreen';

export interface RouteRow {
  path: string;
  /** "" when every signed-in user may open it. */
  permission: Permission | '';
  screen: LazyScreen;
}

/**
 * Every route of the signed-in frame. Each screen is its own chunk, fetched when its route first
 * opens, so the entry script carries the sign-in screen and the frame only.
 */
export const ROUTES: readonly RouteRow[] = [
  {
    path: '/settings/email/signatures',
    permission: 'mail',
    screen: lazyScreen(
      async () => (await import('../communication/signatures/MySignaturePage')).MySignaturePage,
    ),
  },
  {
    path: '/',
    permission: '',
    screen: lazyScreen(async () => (await import('../operations/home/HomeScreen')).HomeScreen),
  },
  {
    path: '/monitoring',
    permission: 'monitor',
    screen: lazyScreen(
      async () => (await import('../operations/monitoring/MonitoringScreen')).MonitoringScreen,
    ),
  },
  {
    path: '/finance',
    permission: 'finance:read',
    screen: lazyScreen(
      async () => (await import('../operations/finance/FinanceScreen')).FinanceScreen,
    ),
  },
  {
    path: '/mail',
    permission: 'mail',
    screen: lazyScreen(async () => (await import('../communication/mail/MailPage')).MailPage),
  },
  {
    path: '/chat',
    permission: 'chat',
    screen: lazyScreen(async () => (await import('../communication/chat/ChatPage')).ChatPage),
  },
  {
    path: '/documents',
    permission: 'docs:read',
    screen: lazyScreen(
      async () => (await import('../operations/documents/DocumentsScreen')).DocumentsScreen,
    ),
  },
  {
    path: '/team',
    permission: 'team:read',
    screen: lazyScreen(async () => (await import('../operations/team/TeamScreen')).TeamScreen),
  },
  {
    path: '/tasks',
    permission: 'tasks',
    screen: lazyScreen(async () => (await import('../operations/tasks/TasksScreen')).TasksScreen),
  },
  {
    path: '/activity',
    permission: 'audit',
    screen: lazyScreen(
      async () => (await import('../operations/activity/ActivityScreen')).ActivityScreen,
    ),
  },
  {
    path: '/settings',
    permission: '',
    screen: lazyScreen(
      async () => (await import('../operations/settings/SettingsScreen')).SettingsScreen,
    ),
  },
];
