// Every feature's endpoints are registered here, one line per domain; each domain's routes live in
// its own folder beside its store.
import { Router } from '../http/router.ts';
import type { Workspace } from '../workspace.ts';
import { registerAccount } from './account.ts';
import { registerActivation } from './activation.ts';
import { registerAuth } from './auth.ts';
import { registerFinance } from '../finance/routes.ts';
import { registerDocuments } from '../documents/routes.ts';
import { registerChat } from '../chat/routes.ts';
import { registerHome } from '../home/routes.ts';
import { registerMail } from '../mail/routes.ts';
import { registerMonitoring } from '../monitoring/routes.ts';
import { registerSignatures } from '../signatures/routes.ts';
import { registerTasks } from '../tasks/routes.ts';
import { registerTeam } from '../team/routes.ts';
import { registerActivity } from '../activity/routes.ts';
import { registerSessions } from '../sessions/routes.ts';
import { registerSearch } from '../search/routes.ts';
import { registerNotifications } from '../notifications/routes.ts';
import type { ApiRouter, SiteMount } from './types.ts';
import { updatesMount } from './updates.ts';

export function apiRouter(): ApiRouter {
  const router = new Router<Workspace>();
  registerAuth(router);
  registerAccount(router);
  registerActivation(router);
  registerHome(router);
  registerMonitoring(router);
  registerFinance(router);
  registerTasks(router);
  registerTeam(router);
  registerDocuments(router);
  registerChat(router);
  registerActivity(router);
  registerSessions(router);
  registerSearch(router);
  registerNotifications(router);
  registerMail(router);
  registerSignatures(router);
  return router;
}

/** Parts of the site beside the API and the client's files, matched by path prefix before the files. */
export function siteMounts(options: { updatesDir: string }): SiteMount[] {
  return [updatesMount(options.updatesDir)];
}
