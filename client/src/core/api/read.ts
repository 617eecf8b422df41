import { useQuery, type UseQueryOptions } from '@tanstack/react-query';

/** What a screen draws from one read: the answer only while the latest read of it succeeded. */
export interface Read<Data> {
  data: Data | undefined;
  error: Error | null;
  isPending: boolean;
  isError: boolean;
  isFetching: boolean;
  /** When the latest good answer arrived; a new answer equal to the last one moves it too. */
  answeredAt: number;
  refetch: () => Promise<unknown>;
}

/**
 * The cache keeps the last good answer after a failed re-read, and a screen drawing it would show
 * old figures beside the error line as if they were current. Here a failed read gives no data, so
 * the screen draws its placeholders; the next good answer (a poll, "다시 시도") brings them back.
 */
export function soundRead<Data>(result: {
  status: 'pending' | 'error' | 'success';
  data: Data | undefined;
  error: Error | null;
  isFetching: boolean;
  dataUpdatedAt: number;
  refetch: () => Promise<unknown>;
}): Read<Data> {
  return {
    data: result.status === 'success' ? result.data : undefined,
    error: result.status === 'error' ? result.error : null,
    isPending: result.status === 'pending',
    isError: result.status === 'error',
    isFetching: result.isFetching,
    answeredAt: result.dataUpdatedAt,
    refetch: result.refetch,
  };
}

/** Every screen's read: `pathQuery` options in, the sound answer out. */
export function useRead<Data, Key extends readonly unknown[]>(
  options: UseQueryOptions<Data, Error, Data, Key>,
): Read<Data> {
  return soundRead(useQuery(options));
}
