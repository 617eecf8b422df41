import { useCallback, useSyncExternalStore } from 'react';

/** Whether the window matches a media query now, following it as the window is resized. */
export function useMediaQuery(query: string): boolean {
  const subscribe = useCallback(
    (onChange: () => void) => {
      const list = window.matchMedia?.(query);
      list?.addEventListener('change', onChange);
      return () => list?.removeEventListener('change', onChange);
    },
    [query],
  );
  // Without matchMedia (a test document) no query matches and the wide layout stands.
  return useSyncExternalStore(subscribe, () => window.matchMedia?.(query).matches ?? false);
}
