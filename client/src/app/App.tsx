import { QueryClientProvider } from '@tanstack/react-query';
import { lazy, Suspense, useState } from 'react';
import { HashRouter } from 'react-router';
import { queryClient } from '../core/api/client';
import { isSetupFragment, readSetupToken } from '../core/auth/setupToken';
import { AppFrame } from '../core/frame/AppFrame';
import { AppRoutes } from './AppRoutes';
import { WindowFrame } from '../core/frame/WindowFrame';
import { LoadingNotice } from '../core/ui/notices';
import { UpdateNotice } from '../core/update/UpdateNotice';

// Only a one-time owner link opens the setup page, so it is a chunk of its own.
const OwnerSetupPage = lazy(() =>
  import('../core/auth/OwnerSetupPage').then((module) => ({ default: module.OwnerSetupPage })),
);

export function AppRoot() {
  // Decided once at start: the setup page stays until the document is loaded again.
  const [setupToken] = useState(() =>
    isSetupFragment(window.location.hash) ? readSetupToken(window.location.hash) : null,
  );
  return (
    <QueryClientProvider client={queryClient}>
      <HashRouter>
        <WindowFrame />
        {setupToken === null ? (
          <AppFrame screens={AppRoutes} />
        ) : (
          <Suspense fallback={<LoadingNotice />}>
            <OwnerSetupPage token={setupToken} />
          </Suspense>
        )}
        <UpdateNotice />
      </HashRouter>
    </QueryClientProvider>
  );
}
