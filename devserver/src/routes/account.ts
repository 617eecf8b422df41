import type { CurrentUser, WorkspaceSettings } from '@tarnwick/contract/auth';
import { signedIn } from '../auth/guard.ts';
import type { ApiRouter } from './types.ts';

export function registerAccount(router: ApiRouter): void {
  router.get('/me', ({ request, services: workspace }): { body: CurrentUser } => {
    const { member } = signedIn(workspace, request);
    return { body: workspace.currentUser(member) };
  });

  router.get('/settings', ({ request, services: workspace }): { body: WorkspaceSettings } => {
    signedIn(workspace, request);
    return { body: { ...workspace.settings } };
  });
}
