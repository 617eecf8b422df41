import {
  FileText,
  LayoutDashboard,
  ListTodo,
  Mail,
  MessageCircle,
  Settings,
  ShieldCheck,
  Activity,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { updatesEnabled } from '../../desktop/bridge';
import { hasPermission } from '../api/permissions';
import type { CurrentUser, Permission } from '@tarnwick/contract/auth';

export interface NavigationItem {
  path: string;
  label: string;
  /** Tooltip text; equal to the label in every row. */
  ko: string;
  icon: LucideIcon;
  /** "" when everyone may open it. */
  permission: Permission | '';
}

const item = (
  path: string,
  label: string,
  icon: LucideIcon,
  permission: NavigationItem['permission'],
): NavigationItem => ({ path, label, ko: label, icon, permission });

export const navigationItems: readonly NavigationItem[] = [
  item('/', '통합 홈', LayoutDashboard, ''),
  item('/monitoring', '운영 모니터링', Activity, 'monitor'),
  item('/finance', '재무', Wallet, 'finance:read'),
  item('/mail', '메일', Mail, 'mail'),
  item('/chat', '사내 채팅', MessageCircle, 'chat'),
  item('/documents', '문서', FileText, 'docs:read'),
  item('/team', '팀', Users, 'team:read'),
  item('/tasks', '업무', ListTodo, 'tasks'),
  item('/activity', '감사 기록', ShieldCheck, 'audit'),
  item('/settings', '설정', Settings, ''),
];

export function visibleNavigationItems(user: CurrentUser | null): NavigationItem[] {
  return navigationItems.filter(
    (entry) => entry.permission === '' || hasPermission(user, entry.permission),
  );
}

export function currentPlatform(): string {
  return typeof navigator === 'undefined' ? '' : navigator.platform;
}

export function platformKeyLabel(platform: string = currentPlatform()): string {
  return /Mac|iPhone|iPad|iPod/i.test(platform) ? '⌘' : 'Ctrl';
}

/** Only the Windows build of the shell leaves the title bar to the page. */
export function usesCustomFrame(platform: string = currentPlatform()): boolean {
  return updatesEnabled() && /Win/i.test(platform);
}
