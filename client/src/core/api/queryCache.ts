import { QueryClient } from '@tanstack/react-query';

/**
 * Reads are retried once after a second, whatever the failure; writes never, since repeating a POST
 * could do the thing twice. Focus does not refetch (the window is hidden and shown all day), a
 * returning network does. Every entry is stale at once, so a screen that mounts shows the cached
 * answer and reads again. Interval reads pause while the page is hidden (the library's default).
 */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: 1,
        retryDelay: 1000,
        refetchOnWindowFocus: false,
        refetchOnReconnect: true,
        refetchIntervalInBackground: false,
        gcTime: 60_000,
        staleTime: 0,
      },
      mutations: { retry: 0 },
    },
  });
}
