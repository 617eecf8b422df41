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

/** What a form is built from: the last good answer of its read, kept through later failures. */
export interface FormRead<Data> {
  /**
   * The latest good answer for this key, also while a re-read fails: a form built from it keeps its
   * typing, and shows `error` beside itself instead of being replaced by it.
   */
  basis: Data | undefined;
  /** The latest read's failure, null once a read succeeds again. */
  error: Error | null;
  isPending: boolean;
  isFetching: boolean;
  refetch: () => Promise<unknown>;
}

/**
 * A form's read. Figures follow `useRead` and vanish on a failed re-read; a form must not, or what
 * was typed into it is lost with it. The cache already keeps the last good answer per key, so a
 * failed re-read leaves the basis in place and only sets the error.
 */
export function useFormRead<Data, Key extends readonly unknown[]>(
  options: UseQueryOptions<Data, Error, Data, Key>,
): FormRead<Data> {
  const result = useQuery(options);
  return {
    basis: result.data,
    error: result.status === 'error' ? result.error : null,
    isPending: result.status === 'pending',
    isFetching: result.isFetching,
    refetch: result.refetch,
  };
}

/**
 * The library's whole state of a read, for the few screens that need more than a figure or a form
 * (an answer kept in sight while the next key loads, one opening's own answer). The query hook is
 * called nowhere else outside this folder, so that every read goes through a rule written once.
 */
export function useRawRead<Data, Key extends readonly unknown[]>(
  options: UseQueryOptions<Data, Error, Data, Key>,
) {
  return useQuery(options);
}
