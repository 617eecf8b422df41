import { z } from 'zod';
import {
  CLASSIFICATIONS,
  type DocumentEntry,
  type DocumentList,
  type DocumentPolicy,
  type DocumentPreview,
} from '@tarnwick/contract/documents';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import { ROLE_PERMISSIONS } from '../seed.ts';
import type { ApiRouter } from '../routes/types.ts';
import type { Member, Workspace } from '../workspace.ts';
import type { StoredDocument, StoredPolicy } from './store.ts';

export const DOCUMENT_NOT_FOUND = '문서를 찾을 수 없습니다.';
export const NOT_READABLE = '이 문서를 열람할 권한이 없습니다.';
export const NOT_DOWNLOADABLE = '이 문서는 다운로드가 허용되지 않습니다.';
export const NOTHING_READABLE =
  '열람 권한이 있는 문서가 없습니다. 관리자에게 개별 접근 승인을 요청하세요.';
export const unknownRoles = (roles: string[]) => `알 수 없는 역할입니다: ${roles.join(', ')}`;
export const unknownUsers = (ids: string[]) => `등록되지 않은 직원 ID입니다: ${ids.join(', ')}`;
export const noMatch = (text: string) => `'${text}'와(과) 일치하는 문서가 없습니다.`;

const ROLE_NAMES: readonly string[] = Object.keys(ROLE_PERMISSIONS);

const PolicyBody = z.strictObject({
  classification: z.enum(CLASSIFICATIONS),
  roles: z.array(z.string().max(40)).max(20),
  users: z.array(z.string().max(40)).max(200),
  download: z.boolean(),
}) satisfies z.ZodType<DocumentPolicy>;

const seoulTime = new Intl.DateTimeFormat('ko-KR', {
  timeZone: 'Asia/Seoul',
  dateStyle: 'medium',
  timeStyle: 'short',
});

/**
 * The one access rule, applied to the list, the preview, the policy and the download alike: the
 * CEO reads everything; a "CEO 전용" document nobody else; any other document whoever holds one of
 * its roles or is named in its users.
 */
export function mayRead(member: Member, document: StoredDocument): boolean {
  if (member.roles.includes('CEO')) return true;
  const { policy } = document;
  if (policy.classification === 'CEO 전용') return false;
  return (
    member.roles.some((role) => policy.roles.includes(role)) ||
    policy.users.includes(String(member.id))
  );
}

const entryOf = (document: StoredDocument): DocumentEntry => ({
  id: document.id,
  name: document.name,
  path: document.path,
  classification: document.policy.classification,
  download: document.policy.download,
});

/** A document the caller may read; an unknown id is 404, one they may not read 403. */
function readable(workspace: Workspace, member: Member, id: string): StoredDocument {
  const document = workspace.documents.get(id);
  if (!document) throw new HttpError(404, DOCUMENT_NOT_FOUND);
  if (!mayRead(member, document)) throw new HttpError(403, NOT_READABLE);
  return document;
}

/** Role names and member ids must exist: a typo would otherwise silently grant nobody. */
function checkedPolicy(workspace: Workspace, body: z.infer<typeof PolicyBody>): StoredPolicy {
  const roles = [...new Set(body.roles)];
  const users = [...new Set(body.users)];
  const badRoles = roles.filter((role) => !ROLE_NAMES.includes(role));
  if (badRoles.length > 0) throw new HttpError(422, unknownRoles(badRoles));
  const badUsers = users.filter(
    (id) => !/^\d+$/.test(id) || !workspace.members.has(Number(id)) || String(Number(id)) !== id,
  );
  if (badUsers.length > 0) throw new HttpError(422, unknownUsers(badUsers));
  return { classification: body.classification, roles, users, download: body.download };
}

const contentDisposition = (name: string) =>
  `attachment; filename="${name.replace(/[^\x20-\x7e]|["\\]/g, '_')}"; filename*=UTF-8''${encodeURIComponent(name)}`;

export function registerDocuments(router: ApiRouter): void {
  router.get('/documents', ({ request, query, services: workspace }): { body: DocumentList } => {
    const { member } = permitted(workspace, request, 'docs:read');
    const text = (query.get('q') ?? '').trim().toLowerCase();
    const visible = workspace.documents.list().filter((document) => mayRead(member, document));
    const items = visible
      .filter((document) => document.name.toLowerCase().includes(text))
      .map(entryOf);
    if (items.length > 0) return { body: { items } };
    return {
      body: {
        items,
        reason: visible.length === 0 ? NOTHING_READABLE : noMatch(query.get('q') ?? ''),
      },
    };
  });

  router.get(
    '/documents/:id/preview',
    ({ request, params, services: workspace }): { body: DocumentPreview } => {
      const { member } = permitted(workspace, request, 'docs:read');
      const document = readable(workspace, member, params.id ?? '');
      // Reading is recorded too: the preview tells its reader so.
      workspace.audit.record({
        action: 'document.view',
        actorId: member.id,
        targetId: document.id,
      });
      const at = seoulTime.format(new Date(workspace.now()));
      return {
        body: {
          watermark: `${document.policy.classification} · ${member.name} (${member.email}) · ${at} 열람`,
          document: { name: document.name },
          text: document.data.toString('utf8'),
        },
      };
    },
  );

  router.get('/documents/:id/download', ({ request, params, services: workspace }) => {
    const action = 'document.download';
    const { member } = permitted(workspace, request, 'docs:read', {
      action,
      targetId: params.id,
    });
    const refuse = (detail: string, status = 403): never => {
      workspace.audit.record({
        action,
        actorId: member.id,
        targetId: params.id,
        outcome: 'denied',
      });
      throw new HttpError(status, detail);
    };
    const document = workspace.documents.get(params.id ?? '');
    if (!document) throw new HttpError(404, DOCUMENT_NOT_FOUND);
    if (!mayRead(member, document)) return refuse(NOT_READABLE);
    if (!document.policy.download) return refuse(NOT_DOWNLOADABLE);
    workspace.audit.record({ action, actorId: member.id, targetId: document.id });
    return {
      raw: { data: document.data, contentType: document.contentType },
      headers: { 'Content-Disposition': contentDisposition(document.name) },
    };
  });

  router.get(
    '/documents/:id/policy',
    ({ request, params, services: workspace }): { body: DocumentPolicy } => {
      const { member } = permitted(workspace, request, 'docs:admin');
      return { body: readable(workspace, member, params.id ?? '').policy };
    },
  );

  router.put('/documents/:id/policy', async ({ request, params, json, services: workspace }) => {
    const action = 'document.policy';
    const { member } = permitted(workspace, request, 'docs:admin', {
      action,
      targetId: params.id,
    });
    const document = workspace.documents.get(params.id ?? '');
    if (!document) throw new HttpError(404, DOCUMENT_NOT_FOUND);
    if (!mayRead(member, document)) {
      workspace.audit.record({
        action,
        actorId: member.id,
        targetId: document.id,
        outcome: 'denied',
      });
      throw new HttpError(403, NOT_READABLE);
    }
    const policy = checkedPolicy(workspace, await json(PolicyBody));
    workspace.documents.setPolicy(document.id, policy);
    workspace.audit.record({ action, actorId: member.id, targetId: document.id });
    return { body: policy };
  });
}
