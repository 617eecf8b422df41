import type { CurrentUser } from '@tarnwick/contract/auth';
import { SEARCH_TYPE_MAIL, SEARCH_TYPE_TASK } from '@tarnwick/contract/search';
import { visibleNavigationItems, type NavigationItem } from './navigation';

/** Both sides in lower case; every label holds the empty text. */
export const labelMatches = (label: string, text: string) =>
  label.toLowerCase().includes(text.toLowerCase());

/** The menu entries this user may open whose label holds the text, all of them for no text. */
export function matchingMenuItems(user: CurrentUser | null, text: string): NavigationItem[] {
  return visibleNavigationItems(user).filter((entry) => labelMatches(entry.label, text));
}

/** A result opens its kind's screen as a whole; everything that is neither task nor mail is chat. */
export function resultPath(type: string): string {
  if (type === SEARCH_TYPE_TASK) return '/tasks';
  if (type === SEARCH_TYPE_MAIL) return '/mail';
  return '/chat';
}

/** The server search starts at two UTF-16 code units. */
export const searchesServer = (text: string) => text.length > 1;

export const searchPath = (text: string) => `/search?q=${encodeURIComponent(text)}`;
