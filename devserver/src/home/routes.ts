import type { Notice, Overview } from '@tarnwick/contract/home';
import type { ItemList } from '@tarnwick/contract/lists';
import { signedIn } from '../auth/guard.ts';
import type { ApiRouter } from '../routes/types.ts';
import type { Workspace } from '../workspace.ts';

function mailLine(workspace: Workspace): string {
  return workspace.settings.external_mail
    ? '메일: 외부 메일 제공자 연결됨'
    : '메일: 데모 서버 내부 전달 · 외부 발송 꺼짐';
}

export function registerHome(router: ApiRouter): void {
  router.get('/overview', ({ request, services: workspace }): { body: Overview } => {
    signedIn(workspace, request);
    return { body: { mail: mailLine(workspace) } };
  });

  router.get('/notices', ({ request, services: workspace }): { body: ItemList<Notice> } => {
    signedIn(workspace, request);
    return { body: { items: workspace.notices.list() } };
  });
}
