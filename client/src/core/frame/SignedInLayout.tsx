import type { ComponentType } from 'react';
import {
  ChevronDown,
  LogOut,
  Moon,
  PanelLeftClose,
  PanelLeftOpen,
  Search,
  ShieldCheck,
  Sun,
} from 'lucide-react';
import { Link, NavLink } from 'react-router';
import type { CurrentUser, WorkspaceSettings } from '@tarnwick/contract/auth';
import { pathQuery, queryClient, signOut } from '../api/client';
import { useRead } from '../api/read';
import { BrandMark } from './Brand';
import { FrameReports } from './FrameReports';
import { platformKeyLabel, visibleNavigationItems } from './navigation';
import { NotificationCentre } from './NotificationCentre';
import { SearchPalette } from './SearchPalette';
import { themeStore, useTheme } from './theme';
import { useMediaQuery } from './useMediaQuery';

export interface FrameState {
  collapsed: boolean;
  setCollapsed: (collapsed: boolean) => void;
  paletteOpen: boolean;
  setPaletteOpen: (open: boolean) => void;
}

const initialOf = (user: CurrentUser) => [...user.name][0] ?? '';

// The style sheet's breakpoints: from 900 px down the sidebar is icon-only whatever the collapsed
// flag, and from 760 px down it is a bottom tab bar, whose tabs carry their labels again.
const ICON_ONLY_WIDTH = '(max-width: 900px)';
const TAB_BAR_WIDTH = '(max-width: 760px)';

function Sidebar({ user, collapsed }: { user: CurrentUser; collapsed: boolean }) {
  const items = visibleNavigationItems(user);
  const narrow = useMediaQuery(ICON_ONLY_WIDTH);
  const tabBar = useMediaQuery(TAB_BAR_WIDTH);
  const iconsOnly = !tabBar && (collapsed || narrow);
  const leave = () => {
    // The logout call's failure is not shown: the session ends here either way.
    void signOut()
      .catch(() => undefined)
      .finally(() => queryClient.clear());
  };
  return (
    <aside className={iconsOnly ? 'sidebar icons-only' : 'sidebar'}>
      {/* Named by hidden text rather than a label, which would differ from the visible wordmark. */}
      <Link to="/" className="brand">
        <BrandMark compact={iconsOnly} decorative />
        <span className="sr-only">Tarnwick HQ 홈</span>
      </Link>
      <div className="workspace-label">
        <span>{iconsOnly ? 'HQ' : '회사 워크스페이스'}</span>
        <ChevronDown size={13} aria-hidden="true" />
      </div>
      <nav aria-label="주 메뉴">
        {items.map((entry, index) => {
          const Icon = entry.icon;
          return (
            <NavLink
              key={entry.path}
              to={entry.path}
              end={entry.path === '/'}
              title={entry.ko}
              className={({ isActive }) =>
                [isActive && 'active', index === items.length - 2 && 'nav-gap']
                  .filter(Boolean)
                  .join(' ')
              }
            >
              <Icon size={18} aria-hidden="true" />
              {!iconsOnly && <span className="nav-label">{entry.label}</span>}
              {!iconsOnly && entry.path === '/monitoring' && (
                <span className="quenda-dot" aria-hidden="true" />
              )}
            </NavLink>
          );
        })}
      </nav>
      <div className="sidebar-foot">
        {!iconsOnly && (
          <div className="sidebar-note">
            <ShieldCheck size={16} aria-hidden="true" />
            <div>
              <strong>Private by design</strong>
              <small>인증된 팀을 위한 공간</small>
            </div>
          </div>
        )}
        <div className="profile">
          <span className="avatar" aria-hidden="true">
            {initialOf(user)}
          </span>
          {!iconsOnly && (
            <div className="profile-text">
              <strong>{user.name}</strong>
              <small>{user.roles.join(' · ')}</small>
            </div>
          )}
          <button type="button" className="icon-button" aria-label="로그아웃" onClick={leave}>
            <LogOut size={17} aria-hidden="true" />
          </button>
        </div>
      </div>
    </aside>
  );
}

function TopBar({ user, frame }: { user: CurrentUser; frame: FrameState }) {
  const { dark } = useTheme();
  const settings = useRead(pathQuery<WorkspaceSettings>('/settings'));
  // Until the settings arrive, and while a re-read of them fails, the badge shows: better a needless
  // warning than a missing one.
  const demo = settings.data?.mode !== 'production';
  return (
    <header className="topbar">
      <button
        type="button"
        className="icon-button sidebar-toggle"
        aria-label={frame.collapsed ? '사이드바 펼치기' : '사이드바 접기'}
        onClick={() => frame.setCollapsed(!frame.collapsed)}
      >
        {frame.collapsed ? (
          <PanelLeftOpen size={18} aria-hidden="true" />
        ) : (
          <PanelLeftClose size={18} aria-hidden="true" />
        )}
      </button>
      <div className="breadcrumb">
        업무 공간 <span className="breadcrumb-separator">/</span> Tarnwick HQ
      </div>
      {demo && <span className="badge amber demo-badge">DEMO · 개발 환경</span>}
      <button type="button" className="global-search" onClick={() => frame.setPaletteOpen(true)}>
        <Search size={16} aria-hidden="true" />
        <span>워크스페이스 검색</span>
        <kbd className="key-hint">{`${platformKeyLabel()} K`}</kbd>
      </button>
      <button
        type="button"
        className="icon-button"
        aria-label="색상 테마 변경"
        onClick={() => themeStore.setDark(!dark)}
      >
        {dark ? <Sun size={18} aria-hidden="true" /> : <Moon size={18} aria-hidden="true" />}
      </button>
      <NotificationCentre />
      <span className="topbar-divider" aria-hidden="true" />
      <span className="avatar avatar-small" aria-hidden="true">
        {initialOf(user)}
      </span>
    </header>
  );
}

/** The routed screens of the signed-in user, drawn in the content area. */
export type Screens = ComponentType<{ user: CurrentUser }>;

export function SignedInLayout({
  user,
  screens: Routed,
  frame,
}: {
  user: CurrentUser;
  screens: Screens;
  frame: FrameState;
}) {
  const { dark } = useTheme();
  const classes = ['app', dark && 'dark', frame.collapsed && 'collapsed'].filter(Boolean);
  return (
    <div className={classes.join(' ')}>
      <Sidebar user={user} collapsed={frame.collapsed} />
      <div className="main-column">
        <TopBar user={user} frame={frame} />
        <main id="main" className="content">
          <Routed user={user} />
        </main>
        <footer className="page-footer">
          <span>TARNWICK HQ</span>
          <span>Asia/Seoul · 내부 업무 전용</span>
        </footer>
      </div>
      <FrameReports />
      {/* Keyed by member: the last search is kept for its own member only. */}
      <SearchPalette
        key={user.id}
        open={frame.paletteOpen}
        onClose={() => frame.setPaletteOpen(false)}
      />
    </div>
  );
}
