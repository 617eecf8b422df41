import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { HashRouter } from 'react-router';
import { queryClient } from './core/api/client';
import { OwnerSetupPage } from './core/auth/OwnerSetupPage';
import { isSetupFragment, readSetupToken } from './core/auth/setupToken';
import { AppFrame } from './core/frame/AppFrame';
import { WindowFrame } from './core/frame/WindowFrame';
import { UpdateNotice } from './core/update/UpdateNotice';

export function AppRoot() {
  // Decided once at start: the setup page stays until the document is loaded again.
  const [setupToken] = useState(() =>
    isSetupFragment(window.location.hash) ? readSetupToken(window.location.hash) : null,
  );
  return (
    <QueryClientProvider client={queryClient}>
      <HashRouter>
        <WindowFrame />
        {setupToken === null ? <AppFrame /> : <OwnerSetupPage token={setupToken} />}
        <UpdateNotice />
      </HashRouter>
    </QueryClientProvider>
  );
}
