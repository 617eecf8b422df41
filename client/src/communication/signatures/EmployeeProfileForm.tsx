import { useState, type FormEvent } from 'react';
import { useOpenings } from '../../core/ui/openings';
import {
  PERSONAL_PROFILE_FIELDS,
  fieldMaxLength,
  type EmployeeProfile,
} from '@tarnwick/contract/signatures';
import type { TeamMember } from '@tarnwick/contract/team';
import { fieldLabel } from '../../core/signatures/fields';
import { emptyProfile, profileInputs } from './adminForms';
import { PROFILES_PATH, send } from './api';

const profilePath = (id: string) => `${PROFILES_PATH}/${encodeURIComponent(id)}`;

/**
 * The values belong to one employee: another choice starts empty, and a load answered after the
 * choice moved on fills nobody's form.
 */
interface ProfileDraft {
  of: string;
  values: EmployeeProfile;
}

/** The work profile of a chosen employee, entered by CEO or HR. */
export function EmployeeProfileForm({
  members,
  run,
}: {
  members: readonly TeamMember[];
  /** Runs a write or read and reports it on the panel. */
  run: (action: () => Promise<unknown>) => Promise<void>;
}) {
  const [employeeId, setEmployeeId] = useState('');
  const [draft, setDraft] = useState<ProfileDraft>(() => ({ of: '', values: emptyProfile() }));
  // The first member is chosen once, when the list arrives: a re-read that reorders the members
  // does not change whom the typed values are for.
  const firstMember = members[0];
  if (employeeId === '' && firstMember) setEmployeeId(firstMember.id);
  const chosen = employeeId;
  const values = draft.of === chosen ? draft.values : emptyProfile();
  // A load's answer fills the form only while the employee it was asked for is still chosen.
  const loads = useOpenings();

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const target = chosen;
    const sent = values;
    void run(() => send('PATCH', profilePath(target), sent));
  };

  const load = () => {
    const target = chosen;
    const asked = loads.begin();
    void run(async () => {
      const stored = profileInputs(await send<Record<string, unknown>>('GET', profilePath(target)));
      if (loads.isCurrent(asked)) setDraft({ of: target, values: stored });
    });
  };

  return (
    <form className="admin-block" onSubmit={submit}>
      <h3>직원 업무용 프로필 등록 · CEO/HR 전용</h3>
      <label className="field">
        <span>직원</span>
        <select
          value={chosen}
          onChange={(event) => {
            loads.end();
            setEmployeeId(event.target.value);
          }}
        >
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
              onChange={(event) =>
                setDraft({ of: chosen, values: { ...values, [key]: event.target.value } })
              }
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
