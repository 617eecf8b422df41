import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Badge, Field, PageHeading, Panel } from './blocks';
import { DataTable } from './DataTable';
import { FormDialog } from './FormDialog';
import { KpiCard } from './KpiCard';
import { Segmented } from './Segmented';
import { EmptyState, ErrorNotice, LoadingNotice } from './notices';

describe('notices', () => {
  it('shows the empty and loading blocks', () => {
    render(
      <>
        <EmptyState />
        <EmptyState text="검색 결과가 없습니다." />
        <LoadingNotice />
      </>,
    );
    expect(screen.getByText('아직 등록된 항목이 없습니다.').closest('.empty')).not.toBeNull();
    expect(screen.getByText('검색 결과가 없습니다.')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('불러오는 중…');
    expect(screen.getByRole('status')).toHaveClass('empty');
  });

  it('shows an error without a retry button unless given an action', async () => {
    const retry = vi.fn();
    const { rerender } = render(<ErrorNotice error={new Error('요청 실패 (500)')} />);
    expect(screen.getByRole('alert')).toHaveTextContent('요청 실패 (500)');
    expect(screen.getByRole('alert')).toHaveClass('error');
    expect(screen.queryByRole('button')).toBeNull();

    rerender(<ErrorNotice error="No stored credential" retry={retry} />);
    expect(screen.getByRole('alert')).toHaveTextContent('No stored credential');
    await userEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    expect(retry).toHaveBeenCalledOnce();
  });
});

/** A control rendered by a component of its own, as the one-time code fields are. */
function WrappedInput({ id }: { id: string }) {
  return (
    <span className="wrapped">
      <input id={id} name="code" inputMode="numeric" />
    </span>
  );
}

describe('layout blocks', () => {
  it.each([
    [undefined, 'badge neutral'],
    ['green', 'badge green'],
    ['purple', 'badge purple'],
  ] as const)('gives a %s badge the classes %s', (tone, classes) => {
    render(<Badge tone={tone}>활성</Badge>);
    expect(screen.getByText('활성').className).toBe(classes);
  });

  it('builds headings and panels with their classes and levels', () => {
    render(
      <>
        <PageHeading
          title="업무"
          description="팀의 할 일"
          action={<button type="button">새 업무</button>}
        />
        <Panel
          title="서비스 연동"
          className="wide"
          action={<button type="button">새로고침</button>}
        >
          <p>본문</p>
        </Panel>
      </>,
    );
    const heading = screen.getByRole('heading', { level: 1, name: '업무' });
    expect(heading.closest('.page-heading')).toHaveTextContent('팀의 할 일');
    const panel = screen.getByRole('heading', { level: 2, name: '서비스 연동' }).closest('section');
    expect(panel).toHaveClass('panel', 'wide');
    expect(panel?.querySelector('.panel-heading')).toHaveTextContent('새로고침');
    expect(panel).toHaveTextContent('본문');
  });

  it.each([
    [
      'a plain input',
      'textbox',
      (id: string) => <input id={id} name="email" defaultValue="a@b.kr" />,
    ],
    [
      'a select',
      'combobox',
      (id: string) => (
        <select id={id} name="tone" defaultValue="green">
          <option value="green">초록</option>
        </select>
      ),
    ],
    ['a component that renders the input', 'textbox', (id: string) => <WrappedInput id={id} />],
  ] as const)('ties its label to %s by id', (_, role, control) => {
    render(
      <>
        <Field label="첫 항목">{control}</Field>
        <Field label="둘째 항목">{control}</Field>
      </>,
    );
    const [first, second] = screen.getAllByRole(role);
    const label = first?.closest('label');
    expect(label).toHaveClass('field');
    expect(label?.htmlFor).toBe(first?.id);
    expect(first?.id).not.toBe(second?.id);
    expect(screen.getByRole(role, { name: '첫 항목' })).toBe(first);
    expect(screen.getByRole(role, { name: '둘째 항목' })).toBe(second);
  });
});

describe('KpiCard, DataTable and Segmented', () => {
  it('draws a card as title with icon, value and note', () => {
    render(
      <KpiCard title="진행 중 업무" value="4" note="팀과 함께" icon={<svg data-testid="icon" />} />,
    );
    const card = screen.getByRole('region', { name: '진행 중 업무' });
    expect(card).toHaveClass('kpi');
    expect(card.querySelector('.kpi-title')).toContainElement(screen.getByTestId('icon'));
    expect(card.querySelector('.kpi-value')).toHaveTextContent('4');
    expect(card.querySelector('.kpi-note')).toHaveTextContent('팀과 함께');
  });

  it('lists rows in the given order, with the empty text only without rows', () => {
    const columns = [
      { header: '이름', cell: (row: { id: number; name: string }) => row.name },
      { header: '건수', cell: (row: { id: number }) => row.id, className: 'numeric' },
    ];
    const rows = [
      { id: 2, name: '나' },
      { id: 1, name: '가' },
    ];
    const { rerender } = render(
      <DataTable
        label="목록"
        columns={columns}
        rows={rows}
        rowKey={(row) => row.id}
        emptyText="없음"
      />,
    );
    const table = screen.getByRole('table', { name: '목록' });
    expect(
      within(table)
        .getAllByRole('row')
        .map((row) => row.textContent),
    ).toEqual(['이름건수', '나2', '가1']);
    expect(within(table).getByRole('columnheader', { name: '건수' })).toHaveClass('numeric');
    expect(screen.queryByText('없음')).toBeNull();
    rerender(
      <DataTable
        label="목록"
        columns={columns}
        rows={[]}
        rowKey={(row) => row.id}
        emptyText="없음"
      />,
    );
    expect(screen.getByText('없음')).toBeInTheDocument();
  });

  it('marks the chosen part of a segmented control as pressed and reports a change', async () => {
    const onChange = vi.fn();
    render(
      <Segmented
        label="기준"
        options={[
          { value: 'pnl', label: '손익 P&L' },
          { value: 'cash', label: '현금 흐름' },
        ]}
        value="pnl"
        onChange={onChange}
      />,
    );
    const group = screen.getByRole('group', { name: '기준' });
    expect(within(group).getByRole('button', { name: '손익 P&L' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(within(group).getByRole('button', { name: '손익 P&L' })).toHaveClass('selected');
    await userEvent.click(within(group).getByRole('button', { name: '현금 흐름' }));
    expect(onChange).toHaveBeenCalledWith('cash');
  });
});

describe('FormDialog', () => {
  function Harness({ onOpenChange }: { onOpenChange: (open: boolean) => void }) {
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button">뒤의 버튼</button>
        <FormDialog
          open={open}
          onOpenChange={(next) => {
            onOpenChange(next);
            setOpen(next);
          }}
          title="초대받은 직원 가입"
        >
          <form>
            <Field label="표시 이름">{(id) => <input id={id} name="name" />}</Field>
            <button type="submit">계정 만들기</button>
          </form>
        </FormDialog>
      </>
    );
  }

  it('describes itself and keeps focus inside while open', async () => {
    const user = userEvent.setup();
    render(<Harness onOpenChange={vi.fn()} />);
    const dialog = screen.getByRole('dialog', { name: '초대받은 직원 가입' });
    expect(dialog).toHaveClass('modal');
    expect(dialog).toHaveAccessibleDescription('초대받은 직원 가입 입력 양식');

    for (let i = 0; i < 5; i += 1) {
      await user.tab();
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
    }
  });

  it.each([
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    [
      'the close button',
      async (user: ReturnType<typeof userEvent.setup>) =>
        user.click(screen.getByRole('button', { name: '닫기' })),
    ],
    [
      'a click on the overlay',
      async (user: ReturnType<typeof userEvent.setup>) => {
        const overlay = document.querySelector('.overlay');
        if (!overlay) throw new Error('no overlay');
        await user.click(overlay);
      },
    ],
  ])('asks to close on %s', async (_, act) => {
    const user = userEvent.setup();
    const onOpenChange = vi.fn();
    render(<Harness onOpenChange={onOpenChange} />);

    await act(user);

    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('gives the focus back to the button that opened it, whether closed or submitted', async () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            새 업무
          </button>
          <FormDialog open={open} onOpenChange={setOpen} title="새 업무">
            <button type="button" onClick={() => setOpen(false)}>
              저장
            </button>
          </FormDialog>
        </>
      );
    }
    const user = userEvent.setup();
    render(<Opener />);
    const opener = screen.getByRole('button', { name: '새 업무' });
    for (const close of ['{Escape}', 'save']) {
      await user.click(opener);
      const dialog = await screen.findByRole('dialog', { name: '새 업무' });
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
      if (close === 'save') await user.click(within(dialog).getByRole('button', { name: '저장' }));
      else await user.keyboard(close);
      expect(screen.queryByRole('dialog')).toBeNull();
      await vi.waitFor(() => expect(opener).toHaveFocus());
    }
  });

  it('carries its own close label, a visible description and the narrow width', () => {
    render(
      <FormDialog
        open
        onOpenChange={() => undefined}
        title="업데이트를 적용할까요?"
        closeLabel="업데이트 확인 닫기"
        description="앱이 다시 시작됩니다."
        describeVisibly
        width="narrow"
        className="update-confirm"
      />,
    );
    const dialog = screen.getByRole('dialog', { name: '업데이트를 적용할까요?' });
    expect(dialog).toHaveClass('modal', 'narrow', 'update-confirm');
    expect(dialog).toHaveAccessibleDescription('앱이 다시 시작됩니다.');
    expect(screen.getByText('앱이 다시 시작됩니다.')).not.toHaveClass('sr-only');
    expect(screen.getByRole('button', { name: '업데이트 확인 닫기' })).toBeInTheDocument();
  });

  it('stays open when the caller refuses to close', async () => {
    const user = userEvent.setup();
    render(
      <FormDialog open onOpenChange={() => undefined} title="업무 편집">
        <input name="title" />
      </FormDialog>,
    );
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: '업무 편집' })).toBeInTheDocument();
  });
});
