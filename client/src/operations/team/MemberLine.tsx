import type { TeamMember } from '@tarnwick/contract/team';

/** The avatar, the name and, under it, the e-mail address or else the id. */
export function MemberLine({ member }: { member: TeamMember }) {
  return (
    <div className="person-cell">
      <span className="avatar" aria-hidden="true">
        {Array.from(member.name)[0] ?? ''}
      </span>
      <div>
        <strong>{member.name}</strong>
        <small>{member.email || member.id}</small>
      </div>
    </div>
  );
}
