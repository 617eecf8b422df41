import { readFileSync } from 'node:fs';
import type { Classification, DocumentPolicy } from '@tarnwick/contract/documents';
import { SEED_DOCUMENTS, type SeedDocument } from './seed.ts';

export interface StoredDocument extends Omit<SeedDocument, 'file'> {
  data: Buffer;
}

export type StoredPolicy = DocumentPolicy & { classification: Classification };

// Read once at start: the files are part of the server, and a request never names a file itself.
const FILES = new Map(
  SEED_DOCUMENTS.map((document) => [
    document.id,
    readFileSync(new URL(`./files/${document.file}`, import.meta.url)),
  ]),
);

const copyPolicy = (policy: StoredPolicy): StoredPolicy => ({
  ...policy,
  roles: [...policy.roles],
  users: [...policy.users],
});

/** The document store and each document's access policy, in the store's order. */
export class DocumentStore {
  #documents: StoredDocument[] = [];

  constructor() {
    this.reset();
  }

  reset(): void {
    this.#documents = SEED_DOCUMENTS.map((document) => ({
      id: document.id,
      name: document.name,
      path: document.path,
      contentType: document.contentType,
      policy: copyPolicy(document.policy),
      data: FILES.get(document.id) ?? Buffer.alloc(0),
    }));
  }

  list(): StoredDocument[] {
    return this.#documents.map((document) => ({
      ...document,
      policy: copyPolicy(document.policy),
    }));
  }

  get(id: string): StoredDocument | undefined {
    const document = this.#documents.find((candidate) => candidate.id === id);
    return document && { ...document, policy: copyPolicy(document.policy) };
  }

  /** Replaces the whole policy; answers false when there is no such document. */
  setPolicy(id: string, policy: StoredPolicy): boolean {
    const document = this.#documents.find((candidate) => candidate.id === id);
    if (!document) return false;
    document.policy = copyPolicy(policy);
    return true;
  }
}
