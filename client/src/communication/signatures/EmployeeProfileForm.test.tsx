import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { TeamMember } from '@tarnwick/contract/team';
import { describe, expect, it } from 'vitest';
import { heldAnswer, json } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { EmployeeProfileForm } from './EmployeeProfileForm';

const { server, answer } = withModuleServer();

const member = (id: string, name: string): TeamMember => ({
  id,
  name,
  team: '피플팀',
  projects: [],
  roles: ['EMPLOYEE'],
  status: 'active',
});
const GAEUN = member('2', '윤가은');
const JUNHO = member('4', '이준호');

const run = (action: () => Promise<unknown>) => action().then(() => undefined);

function renderForm(members: readonly TeamMember[]) {
  const view = render(<EmployeeProfileForm members={members} run={run} />);
  return {
    user: userEvent.setup(),
    rerender: (next: readonly TeamMember[]) =>
      view.rerender(<EmployeeProfileForm members={next} run={run} />),
  };
}

const employee = () => screen.getByRole('combobox', { name: '직원' });
const jobTitle = () => screen.getByRole('textbox', { name: '직책' });

describe('the employee profile form', () => {
  it('never lets a late load of the previous employee touch what is typed for this one', async () => {
    const held = heldAnswer();
    answer(async () => {
      await held.released;
      return json(200, { job_title: '피플 리드' });
    });
    const { user } = renderForm([GAEUN, JUNHO]);
    await user.click(screen.getByRole('button', { name: '기존 값 불러오기' }));
    await user.selectOptions(employee(), '4');
    await user.type(jobTitle(), '플랫폼 엔지니어');
    held.release();
    await waitFor(() => expect(server.calls).toHaveLength(1));
    await new Promise((settle) => setTimeout(settle, 50));
    expect(jobTitle()).toHaveValue('플랫폼 엔지니어');
  });

  it('keeps the draft with its member through a re-read that reorders or loses the list', async () => {
    answer(() => json(200, {}));
    const { user, rerender } = renderForm([GAEUN, JUNHO]);
    await user.type(jobTitle(), '피플 리드');
    rerender([JUNHO, GAEUN]);
    expect(employee()).toHaveValue('2');
    expect(jobTitle()).toHaveValue('피플 리드');
    // A failed team read gives no members: the choices stay under the choice made.
    rerender([]);
    expect(within(employee()).getAllByRole('option')).toHaveLength(2);
    expect(employee()).toHaveValue('2');
    await user.click(screen.getByRole('button', { name: '직원 업무 프로필 저장' }));
    await waitFor(() =>
      expect(server.callsTo('PATCH', '/email/signatures/profiles/2')).toHaveLength(1),
    );
    expect(server.calls.filter((call) => call.method === 'PATCH')).toHaveLength(1);
  });
});
