import { QueryClient } from '@tanstack/react-query';

/**
 * Reads are retried once after a second, whatever the failure; writes never, since repeating a POST
 * could do the thing twice. Focus does not refetch (the window is hidden and shown all day), a
 * returning network does. Every entry is stale at once, so a screen that mounts shows the cached
 * answer and reads again. Interval reads pause while the page is hidden (the library's default).
 *
 * Nothing waits for the network: by default the library pauses reads and writes while the machine
 * is offline and sends a paused write on its own when the network returns, long after its dialog
 * was closed. Here every call runs at once and the API client fails it with the connection text;
 * a returning network re-reads, and sends no write.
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
        networkMode: 'always',
      },
      mutations: { retry: 0, networkMode: 'always' },
    },
  });
}
