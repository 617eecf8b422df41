import { ArrowUpRight, Plus } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type FocusEvent } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import { TASK_STATUSES, type Task, type TaskStatus } from '@tarnwick/contract/tasks';
import { hasPermission, useSession } from '../../core/api/client';
import { Badge, PageHeading } from '../../core/ui/blocks';
import { useDialogWrites } from '../../core/ui/dialogWrites';
import { DoneNotice, EmptyState, ErrorNotice } from '../../core/ui/notices';
import { useCreateTask, useTasks, useTeam, useUpdateTask } from './api';
import { useSentValues } from '../../core/ui/sentValues';
import { TaskDialog } from './TaskDialog';
import {
  assigneeChoices,
  eligibleMembers,
  priorityChoices,
  STATUS_LABELS,
  taskFormDefaults,
  toTaskBody,
  type TaskFormValues,
} from './taskForm';
import './tasks.css';

function TaskCard({ task, onOpen }: { task: Task; onOpen: () => void }) {
  return (
    <button type="button" className="task-card" data-task-id={task.id} onClick={onOpen}>
      <Badge tone={task.priority === 'high' ? 'amber' : 'neutral'}>{task.priority}</Badge>
      <h3>{task.title}</h3>
      <span className="task-card-foot">
        <span>{task.due || '기한 없음'}</span>
        <ArrowUpRight size={15} aria-hidden="true" />
      </span>
    </button>
  );
}

function Column({
  status,
  tasks,
  onOpen,
}: {
  status: TaskStatus;
  tasks: readonly Task[];
  onOpen: (task: Task) => void;
}) {
  const mine = tasks.filter((task) => task.status === status);
  return (
    <section className="kanban-column" aria-label={STATUS_LABELS[status]}>
      <div className="panel-heading">
        <h2>{STATUS_LABELS[status]}</h2>
        <Badge>{mine.length}</Badge>
      </div>
      {mine.length === 0 ? (
        <EmptyState text="등록된 업무 없음" />
      ) : (
        <div className="kanban-cards">
          {mine.map((task) => (
            <TaskCard key={task.id} task={task} onOpen={() => onOpen(task)} />
          ))}
        </div>
      )}
    </section>
  );
}

export function TasksScreen() {
  // The frame mounts screens only while someone is signed in.
  const { user } = useSession();
  return user && <TaskBoard user={user} />;
}

function TaskBoard({ user }: { user: CurrentUser }) {
  const tasks = useTasks();
  const team = useTeam(hasPermission(user, 'team:read'));
  const create = useCreateTask();
  const update = useUpdateTask();
  // Stays until the screen is left: a later successful save does not clear it.
  const [saveError, setSaveError] = useState('');
  const dialog = useDialogWrites<Task | null, TaskFormValues>({
    label: '업무 저장',
    keyOf: (task) => (task ? `task-${task.id}` : 'new'),
    reportFailure: setSaveError,
    doneText: '업무를 저장했습니다.',
  });

  const saving = useSentValues<TaskFormValues>();

  const items = Array.isArray(tasks.data?.items) ? tasks.data.items : [];
  // The assignee choices are a form's, not figures: a failed re-read of the team leaves the last
  // good list under the choice the user made.
  const members = Array.isArray(team.basis?.items) ? team.basis.items : undefined;
  const opening = dialog.shown;
  const editing = opening?.subject ?? null;
  const savingKey = editing ? `task-${editing.id}` : '';
  // An edit still on its way is newer than the board's record of the task: an opening made
  // meanwhile starts from what it sent, so that its own save does not undo it.
  const sending = editing ? saving.valuesOf(savingKey) : undefined;
  const [start, setStart] = useState<{
    id: number;
    values: TaskFormValues;
    whileSaving: boolean;
  }>();
  if (opening && start?.id !== opening.id)
    setStart({
      id: opening.id,
      values: opening.kept?.values ?? sending ?? taskFormDefaults(editing),
      whileSaving: !opening.kept && sending !== undefined,
    });
  const defaults =
    opening && start?.id === opening.id
      ? start.values
      : (opening?.kept?.values ?? taskFormDefaults(editing));

  const save = (values: TaskFormValues) => {
    if (!opening) return Promise.resolve();
    const body = toTaskBody(values);
    return dialog.run(opening, values, () =>
      editing
        ? saving.sending(savingKey, values, () => update.mutateAsync({ id: editing.id, body }))
        : create.mutateAsync({ body, key: opening.requestKey }),
    );
  };

  // A change of status moves the card to another column, which draws it anew: the focus it had
  // would fall to the page. It goes to the card's new drawing instead.
  const board = useRef<HTMLDivElement>(null);
  const focusedCard = useRef<{ id: string; node: HTMLElement } | null>(null);
  const trackFocus = (event: FocusEvent<HTMLDivElement>) => {
    const card = event.target.closest<HTMLElement>('[data-task-id]');
    focusedCard.current = card ? { id: card.dataset.taskId ?? '', node: card } : null;
  };
  useLayoutEffect(() => {
    const last = focusedCard.current;
    if (!last || last.node.isConnected || opening !== null) return;
    const lost = document.activeElement === null || document.activeElement === document.body;
    const moved = board.current?.querySelector<HTMLElement>(
      `[data-task-id="${CSS.escape(last.id)}"]`,
    );
    if (lost && moved) moved.focus();
  }, [tasks.data, opening]);

  return (
    <div className="tasks">
      <PageHeading
        title="집중할 일, 함께 할 일"
        description="작은 할 일부터 Quenda 운영 이슈까지, 한곳에서 관리하세요."
        action={
          <button type="button" className="primary" onClick={() => dialog.open(null)}>
            <Plus size={16} aria-hidden="true" />새 업무
          </button>
        }
      />
      {tasks.isError ? (
        <ErrorNotice error={tasks.error} />
      ) : (
        saveError && <ErrorNotice error={saveError} />
      )}
      <DoneNotice text={dialog.notice} />
      <div
        ref={board}
        className="kanban"
        aria-busy={tasks.isPending || undefined}
        onFocus={trackFocus}
      >
        {TASK_STATUSES.map((status) => (
          <Column key={status} status={status} tasks={items} onOpen={dialog.open} />
        ))}
      </div>
      <TaskDialog
        open={opening !== null}
        editing={editing !== null}
        formKey={String(opening?.id ?? 0)}
        defaults={defaults}
        refusal={opening?.kept?.error ?? ''}
        earlierSave={
          start?.id === opening?.id && start?.whileSaving === true && sending !== undefined
        }
        priorities={priorityChoices(defaults.priority)}
        assignees={assigneeChoices(eligibleMembers(members, user), defaults.assignee_id, members)}
        onOpenChange={(next) => !next && dialog.close()}
        onSave={save}
      />
    </div>
  );
}
