import type { CurrentUser } from '@tarnwick/contract/auth';
import { Suspense, useState } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router';
import { hasPermission } from '../core/api/permissions';
import { LoadingNotice } from '../core/ui/notices';
import { ROUTES, type RouteRow } from './routeTable';
import { ScreenBoundary } from '../core/frame/ScreenBoundary';

function RoutedScreen({ row }: { row: RouteRow }) {
  const { pathname } = useLocation();
  // Bumped by a retry so this row draws the renewed lazy component.
  const [, setAttempt] = useState(0);
  const Screen = row.screen.component;
  return (
    <ScreenBoundary
      resetKey={pathname}
      onRetry={() => {
        row.screen.reload();
        setAttempt((attempt) => attempt + 1);
      }}
    >
      <Suspense fallback={<LoadingNotice />}>
        <Screen />
      </Suspense>
    </ScreenBoundary>
  );
}

/**
 * A route exists only while its permission passes, so a forbidden path falls through to the last
 * row and is replaced by "/" rather than kept in the history.
 */
export function AppRoutes({ user }: { user: CurrentUser }) {
  return (
    <Routes>
      {ROUTES.filter((row) => row.permission === '' || hasPermission(user, row.permission)).map(
        (row) => (
          <Route key={row.path} path={row.path} element={<RoutedScreen row={row} />} />
        ),
      )}
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
