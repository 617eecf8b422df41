import type { Permission } from '@tarnwick/contract/auth';
import { lazyScreen, type LazyScreen } from './lazyScreen';

export interface RouteRow {
  path: string;
  /** "" when every signed-in user may open it. */
  permission: Permission | '';
  screen: LazyScreen;
}

/** A screen whose own work has not landed yet: its heading only, drawn without a chunk. */
function pendingScreen(title: string): LazyScreen {
  const component = () => <h1>{title}</h1>;
  return { component, reload: () => undefined };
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
      async () => (await import('../../communication/signatures/MySignaturePage')).MySignaturePage,
    ),
  },
  {
    path: '/',
    permission: '',
    screen: lazyScreen(async () => (await import('../../operations/home/HomeScreen')).HomeScreen),
  },
  { path: '/monitoring', permission: 'monitor', screen: pendingScreen('운영 모니터링') },
  {
    path: '/finance',
    permission: 'finance:read',
    screen: lazyScreen(
      async () => (await import('../../operations/finance/FinanceScreen')).FinanceScreen,
    ),
  },
  {
    path: '/mail',
    permission: 'mail',
    screen: lazyScreen(async () => (await import('../../communication/mail/MailPage')).MailPage),
  },
  { path: '/chat', permission: 'chat', screen: pendingScreen('사내 채팅') },
  { path: '/documents', permission: 'docs:read', screen: pendingScreen('문서') },
  {
    path: '/team',
    permission: 'team:read',
    screen: lazyScreen(async () => (await import('../../operations/team/TeamScreen')).TeamScreen),
  },
  {
    path: '/tasks',
    permission: 'tasks',
    screen: lazyScreen(
      async () => (await import('../../operations/tasks/TasksScreen')).TasksScreen,
    ),
  },
  { path: '/activity', permission: 'audit', screen: pendingScreen('감사 기록') },
  { path: '/settings', permission: '', screen: pendingScreen('설정') },
];
