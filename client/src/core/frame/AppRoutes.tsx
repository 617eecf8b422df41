import type { ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import type { CurrentUser, Permission } from '../../shared-api/auth';
import { hasPermission } from '../api/permissions';
import { navigationItems } from './navigation';

/** Stands in for a screen whose own work has not landed yet. */
function PendingScreen({ title }: { title: string }) {
  return <h1>{title}</h1>;
}

const labelOf = (path: string) => navigationItems.find((entry) => entry.path === path)?.label ?? '';

interface RouteRow {
  path: string;
  permission: Permission | '';
  element: ReactNode;
}

const ROUTES: RouteRow[] = [
  {
    path: '/settings/email/signatures',
    permission: 'mail',
    element: <PendingScreen title="서명 관리" />,
  },
  ...navigationItems.map((entry) => ({
    path: entry.path,
    permission: entry.permission,
    element: <PendingScreen title={labelOf(entry.path)} />,
  })),
];

/**
 * A route exists only while its permission passes, so a forbidden path falls through to the last
 * row and is replaced by "/" rather than kept in the history.
 */
export function AppRoutes({ user }: { user: CurrentUser }) {
  return (
    <Routes>
      {ROUTES.filter((row) => row.permission === '' || hasPermission(user, row.permission)).map(
        (row) => (
          <Route key={row.path} path={row.path} element={row.element} />
        ),
      )}
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
