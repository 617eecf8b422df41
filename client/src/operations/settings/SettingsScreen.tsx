import { BellRing } from 'lucide-react';
import { useState } from 'react';
import { Link } from 'react-router';
import type { WorkspaceSettings } from '@tarnwick/contract/auth';
import type { DeviceSession } from '@tarnwick/contract/sessions';
import { hasPermission, useSession } from '../../core/api/client';
import { allowSystemNotifications } from '../../core/frame/systemNotifications';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { formatSeoulDateTime } from '../../core/ui/format';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import { useOutcomes } from '../../core/ui/outcomes';
import { UpdatePanel } from '../../core/update/UpdatePanel';
import { useRevokeSession, useSessions, useSettings } from './api';
import './settings.css';

export const PROTECTION_NOTE =
  'MFA 등록과 서버 자격증명 회전은 관리자 CLI 및 보호된 환경파일로 수행합니다. 운영 연결은 배포 승인이 필요합니다.';
export const OPERATIONS_NOTE =
  'HQ API와 Quenda Agent는 별도 프로세스로 실행됩니다. 관리 DB는 Quenda 운영 DB와 분리됩니다. 외부 발송·DNS/MX 변경·서비스 배포는 승인 후 진행합니다. 백업·복원·메일 전환·재무 기준은 프로젝트 docs/에서 확인할 수 있습니다.';

/** Without a record (a failed read) every flag reads as false. */
export function integrationRows(settings: Partial<WorkspaceSettings> | undefined) {
  return [
    ['Quenda Agent', settings?.agent_configured === true ? '연결 설정됨' : '연동 대기'],
    ['이메일', settings?.external_mail === true ? '회사 메일 서버 연결' : '외부 발송 준비 중'],
    ['GitHub Issues', '연동 대기'],
    ['서버 이벤트', 'REST 폴링 · 30초'],
    ['데이터 기준', 'Asia/Seoul · KRW'],
  ] as const;
}

function Row({ label, badge }: { label: string; badge: string }) {
  return (
    <div className="list-row">
      <strong>{label}</strong>
      <Badge>{badge}</Badge>
    </div>
  );
}

function DeviceRow({
  session,
  onRevoke,
  busy,
}: {
  session: DeviceSession;
  onRevoke: () => void;
  busy: boolean;
}) {
  return (
    <div className="list-row device-row">
      <div>
        <strong>{session.device}</strong>
        <small>
          {formatSeoulDateTime(session.created_at)}
          {' · 만료 '}
          {formatSeoulDateTime(session.expires_at)}
        </small>
      </div>
      <button type="button" disabled={busy} onClick={onRevoke}>
        세션 회수
      </button>
    </div>
  );
}

export function SettingsScreen() {
  const { user } = useSession();
  const settings = useSettings();
  const sessions = useSessions();
  const revoke = useRevokeSession(() => sessions.refetch());
  // Per session: revoking one never disables another row's button.
  const revokes = useOutcomes<string>();
  // Set by the notification request only; it stays until the screen is left.
  const [error, setError] = useState('');

  const record = settings.data;
  const devices = Array.isArray(sessions.data) ? sessions.data : [];

  const allowNotifications = () => {
    allowSystemNotifications().catch((failure: unknown) => setError(errorText(failure)));
  };

  return (
    <div className="settings">
      <PageHeading
        title="안전하게 연결된 업무 공간"
        description="연동 상태와 보안 설정을 확인하세요. 비밀키는 서버에서만 관리합니다."
      />
      <UpdatePanel />
      <div className="two-column">
        <Panel title="서비스 연동">
          {hasPermission(user, 'mail') && (
            <div className="list-row">
              <strong>메일 · 이메일 서명</strong>
              <Link to="/settings/email/signatures">서명 관리 →</Link>
            </div>
          )}
          {integrationRows(record).map(([label, badge]) => (
            <Row key={label} label={label} badge={badge} />
          ))}
        </Panel>
        <Panel title="접근 보호">
          <Row
            label="MFA 필수 정책"
            badge={record?.mfa_required === true ? '활성' : '개발 환경 · 선택'}
          />
          <p className="panel-note">{PROTECTION_NOTE}</p>
          <button type="button" className="notification-permission" onClick={allowNotifications}>
            <BellRing size={16} aria-hidden="true" />
            OS 알림 허용 설정
          </button>
        </Panel>
      </div>
      <Panel title="로그인된 기기" className="devices">
        {/* A failed read is not "no sessions": it says it failed. */}
        {sessions.error && (
          <ErrorNotice error={sessions.error} retry={() => void sessions.refetch()} />
        )}
        {devices.map((session) => (
          <DeviceRow
            key={session.id}
            session={session}
            busy={revokes.of(session.id).pending}
            // A failed revocation shows nothing; the row simply stays.
            onRevoke={() =>
              void revokes.run(session.id, { label: `세션 회수 · ${session.device}` }, () =>
                revoke.mutateAsync(session.id),
              )
            }
          />
        ))}
      </Panel>
      <Panel title="운영 안내">
        <p className="panel-note">{OPERATIONS_NOTE}</p>
      </Panel>
      {error && <ErrorNotice error={error} />}
    </div>
  );
}
