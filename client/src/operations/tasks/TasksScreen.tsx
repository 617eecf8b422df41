import { ArrowUpRight, Plus } from 'lucide-react';
import { useState } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';
import { TASK_STATUSES, type Task, type TaskStatus } from '@tarnwick/contract/tasks';
import { hasPermission, useSession } from '../../core/api/client';
import { Badge, PageHeading } from '../../core/ui/blocks';
import { useDialogWrites } from '../../core/ui/dialogWrites';
import { DoneNotice, EmptyState, ErrorNotice } from '../../core/ui/notices';
import { useCreateTask, useTasks, useTeam, useUpdateTask } from './api';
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
    <button type="button" className="task-card" onClick={onOpen}>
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

  const items = Array.isArray(tasks.data?.items) ? tasks.data.items : [];
  const members = Array.isArray(team.data?.items) ? team.data.items : undefined;
  const opening = dialog.shown;
  const editing = opening?.subject ?? null;
  const defaults = opening?.kept?.values ?? taskFormDefaults(editing);

  const save = (values: TaskFormValues) => {
    if (!opening) return Promise.resolve();
    const body = toTaskBody(values);
    return dialog.run(opening, values, () =>
      editing ? update.mutateAsync({ id: editing.id, body }) : create.mutateAsync(body),
    );
  };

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
      <div className="kanban" aria-busy={tasks.isPending || undefined}>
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
        priorities={priorityChoices(defaults.priority)}
        assignees={assigneeChoices(eligibleMembers(members, user), defaults.assignee_id, members)}
        onOpenChange={(next) => !next && dialog.close()}
        onSave={save}
      />
    </div>
  );
}
