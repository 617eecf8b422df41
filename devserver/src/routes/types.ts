import type { IncomingMessage } from 'node:http';
import type { Reply } from '../http/reply.ts';
import type { RequestContext, Router } from '../http/router.ts';
import type { Workspace } from '../workspace.ts';

export type ApiRouter = Router<Workspace>;
export type ApiContext = RequestContext<Workspace>;

/** A part of the site outside the API (update manifests, packages), served under its own prefix. */
export interface SiteMount {
  prefix: string;
  handle(request: IncomingMessage, path: string, workspace: Workspace): Promise<Reply>;
}
