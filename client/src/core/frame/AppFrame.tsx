import { useEffect, useState } from 'react';
import { restoreSession, useSession } from '../api/client';
import { LoginPage } from '../auth/LoginPage';
import { LoadingNotice } from '../ui/notices';
import { usePaletteOpen } from './SearchPalette';
import { SignedInLayout, type Screens } from './SignedInLayout';
import { themeStore, useTheme } from './theme';

/**
 * Boots through the kept session, then follows the session store: sign-in screen or layout. The
 * screens come from the application above, so that the frame knows none of them.
 */
export function AppFrame({ screens }: { screens: Screens }) {
  const [booting, setBooting] = useState(true);
  const [collapsed, setCollapsed] = useState(false);
  const { user } = useSession();
  const [paletteOpen, setPaletteOpen] = usePaletteOpen(user?.id ?? null);
  const { dark } = useTheme(themeStore);

  useEffect(() => {
    let live = true;
    void restoreSession().finally(() => live && setBooting(false));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    document.documentElement.dataset.theme = dark ? 'dark' : 'light';
  }, [dark]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        setPaletteOpen((open) => !open);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [setPaletteOpen]);

  if (booting) return <LoadingNotice />;
  if (!user) return <LoginPage />;
  return (
    <SignedInLayout
      user={user}
      screens={screens}
      frame={{ collapsed, setCollapsed, paletteOpen, setPaletteOpen }}
    />
  );
}
