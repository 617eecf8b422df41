/**
 * An item of GET /search?q=…: something the caller may open that matches the text. `type` is the
 * kind's Korean name ("업무", "메일", "대화"), which also decides the screen the client opens.
 */
export interface SearchItem {
  type: string;
  /** The item's id within its kind, as text: ids of different kinds may coincide. */
  id: string;
  label: string;
}

export const SEARCH_TYPE_TASK = '업무';
export const SEARCH_TYPE_MAIL = '메일';
export const SEARCH_TYPE_CHAT = '대화';

/** Texts shorter than this are not searched on the server. */
export const SEARCH_MIN_LENGTH = 2;
