import { Plus } from 'lucide-react';
import { useId, useState } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import type { TeamMember } from '@tarnwick/contract/team';
import { hasPermission, useSession } from '../../core/api/client';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { DataTable, type Column } from '../../core/ui/DataTable';
import { useDialogWrites } from '../../core/ui/dialogWrites';
import { DoneNotice, ErrorNotice, errorText, LoadingNotice } from '../../core/ui/notices';
import { AccessDialog } from './AccessDialog';
import { ACCESS_MATRIX_COLUMNS, ACCESS_MATRIX_ROWS } from './accessMatrix';
import { useChangeAccess, useInvite, useTeam, useUpdateMember } from './api';
import { HrDialog } from './HrDialog';
import { InvitationToken, InviteDialog } from './InviteDialog';
import { MemberLine } from './MemberLine';
import { useOutcomes, type Outcome } from '../../core/ui/outcomes';
import { useSentValues } from '../../core/ui/sentValues';
import {
  DEPARTURE,
  invitableRoles,
  rowActions,
  SUSPENSION,
  toAccessBody,
  toHrBody,
  toInvitationBody,
  withLists,
  type AccessFormValues,
  type HrFormValues,
  type InviteFormValues,
} from './teamForm';
import './team.css';

export function TeamScreen() {
  // The frame mounts screens only while someone is signed in.
  const { user } = useSession();
  return user && <Team user={user} />;
}

/** A token answered after its dialog was closed: shown on the screen so that it is not lost. */
interface LateToken {
  email: string;
  token: string;
}

/** A departure on its way, or one that failed after its dialog was closed: the row is not done. */
function DepartureLine({ outcome }: { outcome: Outcome }) {
  if (outcome.pending) return <small>퇴사 처리 중…</small>;
  if (outcome.tone === 'error' || outcome.tone === 'unknown')
    return <small className="row-failure">{`퇴사 처리 실패: ${outcome.text}`}</small>;
  return null;
}

function Team({ user }: { user: CurrentUser }) {
  const team = useTeam();
  const invite = useInvite();
  // One write each, so that one's pending state or answer never shows in another's controls.
  const suspension = useUpdateMember();
  const hrSave = useUpdateMember();
  const departure = useUpdateMember();
  const access = useChangeAccess();
  // Per member: one member's write never disables another member's buttons.
  const suspensions = useOutcomes<string>();
  const departures = useOutcomes<string>();
  const hrSaving = useSentValues<HrFormValues>();
  // Once set, it stays until the screen is left.
  const [actionError, setActionError] = useState('');
  // The token of the invite opening it answered; a new opening starts on an empty form.
  const [token, setToken] = useState<{ opening: number; token: string } | null>(null);
  const [lateTokens, setLateTokens] = useState<LateToken[]>([]);
  const inviting = useDialogWrites<'invite', InviteFormValues>({
    label: '팀원 초대',
    reportFailure: setActionError,
    doneText: '초대 토큰을 만들었습니다.',
  });
  const hr = useDialogWrites<TeamMember, HrFormValues>({
    label: '인사 정보 저장',
    keyOf: (member) => member.id,
    reportFailure: setActionError,
    doneText: '인사 정보를 저장했습니다.',
  });
  const accessChange = useDialogWrites<TeamMember, AccessFormValues>({
    label: '접근권한 변경',
    keyOf: (member) => member.id,
    reportFailure: setActionError,
    doneText: '접근권한을 변경했습니다.',
  });

  const members = Array.isArray(team.data?.items) ? team.data.items.map(withLists) : [];

  const sendInvitation = (values: InviteFormValues) => {
    const opening = inviting.shown;
    if (!opening) return Promise.resolve();
    return inviting.run(
      opening,
      values,
      () => invite.mutateAsync({ body: toInvitationBody(values), key: opening.requestKey }),
      (answer, stillShown) => {
        if (stillShown) setToken({ opening: opening.id, token: answer.invitation_token });
        else
          setLateTokens((list) => [
            ...list,
            { email: values.email, token: answer.invitation_token },
          ]);
        return 'stay';
      },
      // Once the screen is gone, the token is shown by the frame: it exists only in this answer.
      {
        secret: (answer) => ({
          label: `초대 토큰 · ${values.email}`,
          value: answer.invitation_token,
        }),
      },
    );
  };

  const saveHr = (values: HrFormValues) => {
    const opening = hr.shown;
    if (!opening) return Promise.resolve();
    const member = opening.subject;
    return hr.run(opening, values, () =>
      hrSaving.sending(member.id, values, () =>
        hrSave.mutateAsync({ id: member.id, body: toHrBody(member, values) }),
      ),
    );
  };

  // A failure while its dialog is still open is not reported: the dialog simply stays open. Once
  // the dialog is closed, the member's row says it failed (the frame, once the screen is gone), or
  // nobody would learn that the member still has access.
  const depart = () => {
    const opening = hr.shown;
    if (!opening) return;
    const member = opening.subject;
    void departures
      .run(member.id, { label: `퇴사 처리 · ${member.name}`, done: '퇴사 처리했습니다.' }, () =>
        departure.mutateAsync({ id: member.id, body: DEPARTURE }),
      )
      .then((answer) => {
        if (!hr.isShown(opening)) return;
        if (answer === undefined) departures.clear(member.id);
        else hr.close();
      });
  };

  const suspend = (member: TeamMember) =>
    void suspensions.run(member.id, { label: `일시중지 · ${member.name}` }, () =>
      suspension.mutateAsync({ id: member.id, body: SUSPENSION }).catch((error: unknown) => {
        setActionError(errorText(error));
        throw error;
      }),
    );

  const applyAccess = (values: AccessFormValues) => {
    const opening = accessChange.shown;
    if (!opening) return Promise.resolve();
    const member = opening.subject;
    return accessChange.run(opening, values, () =>
      access.mutateAsync({ id: member.id, body: toAccessBody(member, values) }),
    );
  };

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
        <div className="stacked-cell">
          <Badge tone={member.status === 'active' ? 'green' : 'neutral'}>{member.status}</Badge>
          <DepartureLine outcome={departures.of(member.id)} />
        </div>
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
              <button type="button" aria-describedby={whose} onClick={() => hr.open(member)}>
                인사 정보
              </button>
            )}
            {allowed.access && (
              <button
                type="button"
                aria-describedby={whose}
                onClick={() => accessChange.open(member)}
              >
                접근권한
              </button>
            )}
            {allowed.suspend && (
              <button
                type="button"
                aria-describedby={whose}
                disabled={suspensions.of(member.id).pending}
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
            <button type="button" className="primary" onClick={() => inviting.open('invite')}>
              <Plus size={16} aria-hidden="true" />
              팀원 초대
            </button>
          )
        }
      />
      {team.error && <ErrorNotice error={team.error} />}
      {[inviting.notice, hr.notice, accessChange.notice].map(
        (text) => text && <DoneNotice key={text} text={text} />,
      )}
      {lateTokens.length > 0 && (
        <Panel title="초대 토큰" className="late-tokens">
          {lateTokens.map((late) => (
            <div key={late.token}>
              <strong>{late.email}</strong>
              <InvitationToken token={late.token} />
            </div>
          ))}
        </Panel>
      )}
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
        opening={inviting.shown}
        onClose={inviting.close}
        roles={invitableRoles(user)}
        token={token && token.opening === inviting.shown?.id ? token.token : ''}
        onInvite={sendInvitation}
      />
      <AccessDialog
        opening={accessChange.shown}
        onClose={accessChange.close}
        onApply={applyAccess}
      />
      <HrDialog
        opening={hr.shown}
        departing={hr.shown !== null && departures.of(hr.shown.subject.id).pending}
        saving={hr.shown === null ? undefined : hrSaving.valuesOf(hr.shown.subject.id)}
        onClose={hr.close}
        onSave={saveHr}
        onDepart={depart}
      />
    </div>
  );
}
