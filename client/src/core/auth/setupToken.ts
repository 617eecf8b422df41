/** The fragment that opens the owner setup page instead of the application. */
export function isSetupFragment(hash: string): boolean {
  return hash.startsWith('#/setup');
}

/** `token` from the query between the fragment's first "?" and the next one (or the end). */
export function readSetupToken(hash: string): string {
  const query = hash.split('?')[1];
  if (query === undefined) return '';
  return new URLSearchParams(query).get('token') ?? '';
}
