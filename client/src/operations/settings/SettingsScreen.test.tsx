import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Permission, WorkspaceSettings } from '@tarnwick/contract/auth';
import type { DeviceSession } from '@tarnwick/contract/sessions';
import { queryClient, sessionStore } from '../../core/api/client';
import { allowSystemNotifications } from '../../core/frame/systemNotifications';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { SettingsScreen } from './SettingsScreen';

const { server, answer } = withModuleServer();
afterEach(cleanup);

const device = (id: string, name: string): DeviceSession => ({
  id,
  device: name,
  created_at: '2026-12-15T00:00:00Z',
  expires_at: '2027-01-14T00:00:00Z',
});

/** The server's side: the settings record (or a failed read) and the caller's sessions. */
function workspace(
  settings: WorkspaceSettings | null,
  sessions: DeviceSession[],
  { refuseRevoke = false } = {},
) {
  const live = [...sessions];
  answer((call: FakeRequest) => {
    if (call.path === '/settings')
      return settings ? json(200, settings) : json(503, { detail: '점검 중입니다.' });
    if (call.method === 'GET' && call.path === '/sessions') return json(200, live);
    if (call.method === 'DELETE') {
      if (refuseRevoke) return json(404, { detail: '세션을 찾을 수 없습니다.' });
      const id = decodeURIComponent(call.path.split('/')[2] ?? '');
      live.splice(
        live.findIndex((session) => session.id === id),
        1,
      );
      return json(200, { ok: true });
    }
    return json(404, { detail: '요청한 주소를 찾을 수 없습니다.' });
  });
}

function renderScreen(permissions: Permission[]) {
  sessionStore.set(testUser({ permissions }), 'tok');
  const user = userEvent.setup();
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <SettingsScreen />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return user;
}

const panel = (title: string) =>
  screen.getByRole('heading', { name: title }).closest('section') as HTMLElement;
const rowTexts = (title: string) =>
  Array.from(panel(title).querySelectorAll('.list-row')).map((row) => row.textContent);

describe('integrations and protection', () => {
  it('shows the connected texts, and the signature row only for holders of "mail"', async () => {
    workspace(
      { mode: 'production', agent_configured: true, external_mail: true, mfa_required: true },
      [],
    );
    renderScreen(['mail']);
    await screen.findByText('연결 설정됨');
    expect(rowTexts('서비스 연동')).toEqual([
      '메일 · 이메일 서명서명 관리 →',
      'Quenda Agent연결 설정됨',
      '이메일회사 메일 서버 연결',
      'GitHub Issues연동 대기',
      '서버 이벤트REST 폴링 · 30초',
      '데이터 기준Asia/Seoul · KRW',
    ]);
    expect(screen.getByRole('link', { name: '서명 관리 →' })).toHaveAttribute(
      'href',
      '/settings/email/signatures',
    );
    expect(rowTexts('접근 보호')).toEqual(['MFA 필수 정책활성']);
  });

  it('shows every "false" text without a settings record, and no error for the failed read', async () => {
    workspace(null, []);
    renderScreen(['tasks']);
    await vi.waitFor(() => expect(server.callsTo('GET', '/settings')).toHaveLength(2), {
      timeout: 3000,
    });
    expect(rowTexts('서비스 연동')).toEqual([
      'Quenda Agent연동 대기',
      '이메일외부 발송 준비 중',
      'GitHub Issues연동 대기',
      '서버 이벤트REST 폴링 · 30초',
      '데이터 기준Asia/Seoul · KRW',
    ]);
    expect(rowTexts('접근 보호')).toEqual(['MFA 필수 정책개발 환경 · 선택']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('in a browser, "OS 알림 허용 설정" shows the fixed error line', async () => {
    workspace(null, []);
    const user = renderScreen([]);
    await user.click(screen.getByRole('button', { name: 'OS 알림 허용 설정' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'OS 알림은 데스크톱 앱에서 사용할 수 있습니다.',
    );
  });
});

describe('asking for notification permission in the desktop', () => {
  it('asks the shell, and passes its failure text on', async () => {
    const requestPermission = vi.fn(async () => 'granted');
    await allowSystemNotifications(true, async () => ({ requestPermission }));
    expect(requestPermission).toHaveBeenCalledTimes(1);
    requestPermission.mockRejectedValueOnce(new Error('Notification service unavailable'));
    await expect(
      allowSystemNotifications(true, async () => ({ requestPermission })),
    ).rejects.toThrow('Notification service unavailable');
  });
});

describe('signed-in devices', () => {
  it('revokes a session at once and reads the list again; the one in use is offered too', async () => {
    workspace(null, [device('s1', 'Chrome · Linux'), device('s2', 'Firefox · Windows')]);
    const user = renderScreen([]);
    await screen.findByText('Firefox · Windows');
    const devices = panel('로그인된 기기');
    expect(within(devices).getAllByRole('button', { name: '세션 회수' })).toHaveLength(2);
    expect(devices).toHaveTextContent(/2026\. 12\. 15\. .* · 만료 2027\. 1\. 14\./);

    const other = screen.getByText('Firefox · Windows').closest('.list-row') as HTMLElement;
    await user.click(within(other).getByRole('button', { name: '세션 회수' }));
    await vi.waitFor(() => expect(screen.queryByText('Firefox · Windows')).toBeNull());
    expect(server.callsTo('DELETE', '/sessions/s2')).toHaveLength(1);
    expect(server.callsTo('GET', '/sessions')).toHaveLength(2);
    expect(screen.getByText('Chrome · Linux')).toBeInTheDocument();
  });

  it('shows nothing for a failed revocation and does not read the list again', async () => {
    workspace(null, [device('s1', 'Chrome · Linux')], { refuseRevoke: true });
    const user = renderScreen([]);
    await user.click(await screen.findByRole('button', { name: '세션 회수' }));
    await vi.waitFor(() => expect(server.callsTo('DELETE', '/sessions/s1')).toHaveLength(1));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(server.callsTo('GET', '/sessions')).toHaveLength(1);
    expect(screen.getByText('Chrome · Linux')).toBeInTheDocument();
  });

  it('keeps each pressed row busy until its own answer, and no other', async () => {
    const held = heldAnswer();
    const sessions = [device('s1', 'Chrome · Linux'), device('s2', 'Firefox · Windows')];
    sessions.push(device('s3', 'Safari · macOS'));
    answer(async (call) => {
      if (call.method === 'DELETE') await held.released;
      return call.path === '/sessions' ? json(200, sessions) : json(200, {});
    });
    const user = renderScreen([]);
    await screen.findByText('Safari · macOS');
    const revokeOf = (name: string) =>
      within(screen.getByText(name).closest('.list-row') as HTMLElement).getByRole('button', {
        name: '세션 회수',
      });
    await user.click(revokeOf('Chrome · Linux'));
    await user.click(revokeOf('Firefox · Windows'));
    expect(revokeOf('Chrome · Linux')).toBeDisabled();
    expect(revokeOf('Firefox · Windows')).toBeDisabled();
    expect(revokeOf('Safari · macOS')).toBeEnabled();
    held.release();
    await vi.waitFor(() => expect(revokeOf('Chrome · Linux')).toBeEnabled());
  });

  it('says a failed read of the sessions failed, instead of an empty panel', async () => {
    answer((call) =>
      call.path === '/sessions'
        ? json(503, { detail: '일시적으로 데이터를 불러올 수 없습니다.' })
        : json(200, {}),
    );
    renderScreen([]);
    const devices = panel('로그인된 기기');
    expect(await within(devices).findByRole('alert', {}, { timeout: 5000 })).toHaveTextContent(
      '일시적으로 데이터를 불러올 수 없습니다.',
    );
  });
});
