// The update server the desktop shell checks: the manifest and the signed packages that
// scripts/release-bundle writes, served from one folder.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { METHOD_NOT_ALLOWED } from '../http/errors.ts';
import type { Reply } from '../http/reply.ts';
import type { SiteMount } from './types.ts';

export const UPDATES_PREFIX = '/updates/hq/';
const MANIFEST = 'latest.json';

// One plain file name: no separator, no escape and no leading dot can name anything outside the
// folder, so nothing has to be decoded or resolved.
const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._+-]*$/;

const notFound: Reply = {
  status: 404,
  raw: { data: 'Not found', contentType: 'text/plain; charset=utf-8' },
};

export function updatesMount(folder: string): SiteMount {
  return {
    prefix: UPDATES_PREFIX,
    async handle(request, name) {
      if (request.method !== 'GET' && request.method !== 'HEAD') {
        return { status: 405, body: { detail: METHOD_NOT_ALLOWED } };
      }
      if (!FILE_NAME.test(name) || name.includes('..')) return notFound;
      let data: Buffer;
      try {
        data = await readFile(join(folder, name));
      } catch {
        // Before any release is published the answer is "no update", which is what the shell's
        // check expects from an update server with nothing newer to offer.
        return name === MANIFEST
          ? { status: 204, raw: { data: '', contentType: 'text/plain' } }
          : notFound;
      }
      const contentType = name.endsWith('.json')
        ? 'application/json; charset=utf-8'
        : 'application/octet-stream';
      return { raw: { data, contentType } };
    },
  };
}
