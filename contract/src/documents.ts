/** The security grades, in the order a policy offers them. */
export const CLASSIFICATIONS = ['CEO 전용', '기밀', '일반 내부'] as const;
export type Classification = (typeof CLASSIFICATIONS)[number];

/** An item of GET /documents?q=…: only documents the caller may read are listed. */
export interface DocumentEntry {
  id: string;
  /** The file name, also the download's name. */
  name: string;
  /** Where it lives in the document store. */
  path: string;
  classification: string;
  /** Whether this caller may download it. */
  download: boolean;
}

/** GET /documents?q=…; `reason` explains an empty list. */
export interface DocumentList {
  items: DocumentEntry[];
  reason?: string;
}

/** GET /documents/{id}/preview: the body as plain text, under a watermark naming the reader. */
export interface DocumentPreview {
  watermark: string;
  document: { name: string };
  text: string;
}

/** GET and PUT /documents/{id}/policy: PUT replaces the whole policy. */
export interface DocumentPolicy {
  classification: string;
  roles: string[];
  /** Member ids as text. */
  users: string[];
  download: boolean;
}
