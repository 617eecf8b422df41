import type { TeamMember } from '@tarnwick/contract/team';

/**
 * The avatar, the name and, under it, the e-mail address or else the id. `nameId` lets controls
 * beside the line say whose they are.
 */
export function MemberLine({ member, nameId }: { member: TeamMember; nameId?: string }) {
  return (
    <div className="person-cell">
      <span className="avatar" aria-hidden="true">
        {Array.from(member.name)[0] ?? ''}
      </span>
      <div>
        <strong id={nameId}>{member.name}</strong>
        <small>{member.email || member.id}</small>
      </div>
    </div>
  );
}
