import { useState, type FormEvent } from 'react';
import {
  PERSONAL_PROFILE_FIELDS,
  fieldMaxLength,
  type EmployeeProfile,
} from '@tarnwick/contract/signatures';
import type { TeamMember } from '@tarnwick/contract/team';
import { fieldLabel } from '../../core/signatures/fields';
import { useOpenings } from '../../core/ui/openings';
import { emptyProfile, profileInputs } from './adminForms';
import { PROFILES_PATH, send } from './api';

const profilePath = (id: string) => `${PROFILES_PATH}/${encodeURIComponent(id)}`;

/** The work profile of a chosen employee, entered by CEO or HR. */
export function EmployeeProfileForm({
  members: read,
  run,
}: {
  members: readonly TeamMember[];
  /** Runs a write or read and reports it on the panel. */
  run: (action: () => Promise<unknown>) => Promise<void>;
}) {
  // The choices are the form's: a failed re-read of the team (an empty list) leaves the last good
  // list under the choice made.
  const [members, setMembers] = useState(read);
  if (read.length > 0 && read !== members) setMembers(read);
  // The choice is a member's id, fixed once made (the first member's until the user picks), so a
  // re-read that orders the members differently does not change whom the form is for.
  const [chosen, setChosen] = useState('');
  if (chosen === '' && members[0]) setChosen(members[0].id);
  // What is typed belongs to one member; another choice starts empty or from its own draft.
  const [drafts, setDrafts] = useState<ReadonlyMap<string, EmployeeProfile>>(new Map());
  const values = drafts.get(chosen) ?? emptyProfile();
  const setValues = (of: string, next: EmployeeProfile) =>
    setDrafts((current) => new Map(current).set(of, next));
  // Each choice is an opening: a load answered after the choice moved on fills nobody's form.
  const asked = useOpenings();
  const choose = (id: string) => {
    asked.begin();
    setChosen(id);
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const target = chosen;
    const sent = values;
    void run(() => send('PATCH', profilePath(target), sent));
  };

  const load = () => {
    const target = chosen;
    const choice = asked.current() || asked.begin();
    void run(async () => {
      const stored = profileInputs(await send<Record<string, unknown>>('GET', profilePath(target)));
      if (asked.isCurrent(choice)) setValues(target, stored);
    });
  };

  return (
    <form className="admin-block" onSubmit={submit}>
      <h3>직원 업무용 프로필 등록 · CEO/HR 전용</h3>
      <label className="field">
        <span>직원</span>
        <select value={chosen} onChange={(event) => choose(event.target.value)}>
          {members.map((member) => (
            <option key={member.id} value={member.id}>
              {member.name}
            </option>
          ))}
        </select>
      </label>
      <p className="caption">
        아래 입력으로 공개 업무 프로필을 대체합니다. 기존 값 조회는 직원 선택 후 불러오기를
        사용하세요.
      </p>
      <div className="button-row">
        <button type="button" onClick={load}>
          기존 값 불러오기
        </button>
      </div>
      <div className="signature-choices">
        {PERSONAL_PROFILE_FIELDS.map((key) => (
          <label className="field" key={key}>
            <span>{fieldLabel(key)}</span>
            <input
              name={key}
              value={values[key]}
              maxLength={fieldMaxLength(key)}
              onChange={(event) => setValues(chosen, { ...values, [key]: event.target.value })}
            />
          </label>
        ))}
      </div>
      <div className="button-row">
        <button type="submit" className="primary">
          직원 업무 프로필 저장
        </button>
      </div>
    </form>
  );
}
