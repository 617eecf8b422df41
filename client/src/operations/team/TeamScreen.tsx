import { Plus } from 'lucide-react';
import { useId, useState } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import type {
  AccessChange,
  InvitationRequest,
  MemberUpdate,
  TeamMember,
} from '@tarnwick/contract/team';
import { hasPermission, useSession } from '../../core/api/client';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { DataTable, type Column } from '../../core/ui/DataTable';
import { ErrorNotice, errorText, reportingRefusal, LoadingNotice } from '../../core/ui/notices';
import { AccessDialog } from './AccessDialog';
import { ACCESS_MATRIX_COLUMNS, ACCESS_MATRIX_ROWS } from './accessMatrix';
import { useChangeAccess, useInvite, useTeam, useUpdateMember } from './api';
import { HrDialog } from './HrDialog';
import { InviteDialog } from './InviteDialog';
import { MemberLine } from './MemberLine';
import { DEPARTURE, invitableRoles, rowActions, SUSPENSION } from './teamForm';
import './team.css';

export function TeamScreen() {
  // The frame mounts screens only while someone is signed in.
  const { user } = useSession();
  return user && <Team user={user} />;
}

function Team({ user }: { user: CurrentUser }) {
  const team = useTeam();
  const invite = useInvite();
  const update = useUpdateMember();
  const access = useChangeAccess();
  const [inviting, setInviting] = useState(false);
  const [token, setToken] = useState('');
  const [hrMember, setHrMember] = useState<TeamMember | null>(null);
  const [accessMember, setAccessMember] = useState<TeamMember | null>(null);
  // Once set, it stays until the screen is left.
  const [actionError, setActionError] = useState('');

  const members = Array.isArray(team.data?.items) ? team.data.items : [];

  const act = (write: () => Promise<unknown>) => reportingRefusal(setActionError, write);

  const sendInvitation = (body: InvitationRequest) =>
    act(async () => setToken((await invite.mutateAsync(body)).invitation_token));

  const saveHr = (member: TeamMember, body: MemberUpdate) =>
    act(async () => {
      await update.mutateAsync({ id: member.id, body });
      setHrMember(null);
    });

  // A failed departure is not reported: the dialog simply stays open.
  const depart = (member: TeamMember) =>
    update.mutate({ id: member.id, body: DEPARTURE }, { onSuccess: () => setHrMember(null) });

  const suspend = (member: TeamMember) =>
    update.mutate(
      { id: member.id, body: SUSPENSION },
      { onError: (error) => setActionError(errorText(error)) },
    );

  const applyAccess = (member: TeamMember, body: AccessChange) =>
    act(async () => {
      await access.mutateAsync({ id: member.id, body });
      setAccessMember(null);
    });

  // Every row has the same three buttons: each is described by its member's name, so a screen
  // reader says whose it is.
  const namePrefix = useId();
  const nameId = (member: TeamMember) => `${namePrefix}${member.id}`;

  const columns: Column<TeamMember>[] = [
    { header: '이름', cell: (member) => <MemberLine member={member} nameId={nameId(member)} /> },
    {
      header: '조직 / 프로젝트',
      cell: (member) => (
        <div className="stacked-cell">
          <span>{member.team}</span>
          <small>{member.projects.join(', ')}</small>
        </div>
      ),
    },
    {
      header: '역할',
      className: 'member-roles',
      cell: (member) => (member.roles.length > 0 ? member.roles.join(' · ') : '시스템 계정'),
    },
    {
      header: '상태',
      cell: (member) => (
        <Badge tone={member.status === 'active' ? 'green' : 'neutral'}>{member.status}</Badge>
      ),
    },
    {
      header: '관리',
      className: 'row-actions',
      cell: (member) => {
        const allowed = rowActions(user, member);
        const whose = nameId(member);
        return (
          <div className="button-row">
            {allowed.hr && (
              <button type="button" aria-describedby={whose} onClick={() => setHrMember(member)}>
                인사 정보
              </button>
            )}
            {allowed.access && (
              <button
                type="button"
                aria-describedby={whose}
                onClick={() => setAccessMember(member)}
              >
                접근권한
              </button>
            )}
            {allowed.suspend && (
              <button
                type="button"
                aria-describedby={whose}
                disabled={update.isPending}
                onClick={() => suspend(member)}
              >
                일시중지
              </button>
            )}
          </div>
        );
      },
    },
  ];

  return (
    <div className="team-screen">
      <PageHeading
        title="함께 만드는 Tarnwick"
        description="조직과 역할을 관리하고, 입퇴사 권한을 점검합니다."
        action={
          hasPermission(user, 'invite') && (
            <button
              type="button"
              className="primary"
              onClick={() => {
                setToken('');
                setInviting(true);
              }}
            >
              <Plus size={16} aria-hidden="true" />
              팀원 초대
            </button>
          )
        }
      />
      {team.error && <ErrorNotice error={team.error} />}
      <Panel title="팀원" action={<Badge>{`${members.length}명`}</Badge>}>
        <DataTable label="팀원" columns={columns} rows={members} rowKey={(member) => member.id} />
        {team.isPending && <LoadingNotice />}
      </Panel>
      <Panel title="접근권한 매트릭스" className="access-matrix">
        <DataTable
          label="접근권한 매트릭스"
          columns={ACCESS_MATRIX_COLUMNS}
          rows={ACCESS_MATRIX_ROWS}
          rowKey={(row) => row.role}
        />
        <p className="panel-note">
          퇴사·일시중지 시 앱 세션과 실시간 연결을 회수합니다. 외부 메일·SSH 접근은 별도 점검이
          필요합니다.
        </p>
      </Panel>
      {actionError && <ErrorNotice error={actionError} />}
      <InviteDialog
        open={inviting}
        onOpenChange={setInviting}
        roles={invitableRoles(user)}
        token={token}
        onInvite={sendInvitation}
      />
      <AccessDialog
        member={accessMember}
        onClose={() => setAccessMember(null)}
        onApply={applyAccess}
      />
      <HrDialog
        member={hrMember}
        departing={update.isPending}
        onClose={() => setHrMember(null)}
        onSave={saveHr}
        onDepart={depart}
      />
    </div>
  );
}
