import { zodResolver } from '@hookform/resolvers/zod';
import { useForm } from 'react-hook-form';
import { Field } from '../../core/ui/blocks';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import { useRefusal } from '../../core/ui/dialogWrites';
import { EarlierSaveNote } from '../../core/ui/EarlierSaveNote';
import {
  INCIDENT_ID_LIMIT,
  STATUS_LABELS,
  taskFormSchema,
  TITLE_LIMIT,
  type Choice,
  type TaskFormValues,
} from './taskForm';

/**
 * The form of one opening. The caller mounts it afresh per opening, so its defaults are that
 * task's (or what a failed save of it kept); after a refused save it stays mounted and keeps what
 * was typed. The screen shows the refusal at its top, which the open dialog covers, so the form
 * repeats it above its button for as long as it is open.
 */
function TaskForm({
  defaults,
  refusal,
  earlierSave,
  priorities,
  assignees,
  onSave,
}: {
  defaults: TaskFormValues;
  refusal: string;
  earlierSave: boolean;
  priorities: readonly Choice[];
  assignees: readonly Choice[];
  /** Rejects with the refusal when the server does not take the task. */
  onSave: (values: TaskFormValues) => Promise<void>;
}) {
  const {
    register,
    handleSubmit,
    formState: { errors, isSubmitting },
  } = useForm<TaskFormValues>({ resolver: zodResolver(taskFormSchema), defaultValues: defaults });
  const [failure, attempt] = useRefusal(refusal);
  const submit = handleSubmit((values) => attempt(() => onSave(values)));
  return (
    <form className="task-form" onSubmit={(event) => void submit(event)}>
      <EarlierSaveNote shown={earlierSave} />
      <Field label="제목">
        {(id) => (
          <input
            id={id}
            required
            maxLength={TITLE_LIMIT}
            aria-invalid={errors.title ? true : undefined}
            {...register('title')}
          />
        )}
      </Field>
      {errors.title && (
        <p className="field-error" role="alert">
          {errors.title.message}
        </p>
      )}
      <div className="task-form-row">
        <Field label="상태">
          {(id) => (
            <select id={id} {...register('status')}>
              {Object.entries(STATUS_LABELS).map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          )}
        </Field>
        <Field label="우선순위">
          {(id) => (
            <select id={id} {...register('priority')}>
              {priorities.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </select>
          )}
        </Field>
      </div>
      <div className="task-form-row">
        <Field label="기한">{(id) => <input id={id} type="date" {...register('due')} />}</Field>
        <Field label="담당자">
          {(id) => (
            <select id={id} {...register('assignee_id')}>
              {assignees.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </select>
          )}
        </Field>
      </div>
      <Field label="연결 Incident ID">
        {(id) => <input id={id} maxLength={INCIDENT_ID_LIMIT} {...register('incident_id')} />}
      </Field>
      {failure && <ErrorNotice error={failure} />}
      <div className="button-row task-form-actions">
        <button type="submit" className="primary" disabled={isSubmitting}>
          저장
        </button>
      </div>
    </form>
  );
}

export function TaskDialog({
  open,
  editing,
  formKey,
  defaults,
  refusal,
  earlierSave,
  priorities,
  assignees,
  onOpenChange,
  onSave,
}: {
  open: boolean;
  editing: boolean;
  /** Changes with the task, so each task gets a fresh form. */
  formKey: string;
  defaults: TaskFormValues;
  /** The refusal of a save this opening continues from, or empty. */
  refusal: string;
  /** Opened while an earlier save of the task was on its way; shown until that one is answered. */
  earlierSave: boolean;
  priorities: readonly Choice[];
  assignees: readonly Choice[];
  onOpenChange: (open: boolean) => void;
  onSave: (values: TaskFormValues) => Promise<void>;
}) {
  return (
    <FormDialog open={open} onOpenChange={onOpenChange} title={editing ? '업무 수정' : '새 업무'}>
      <TaskForm
        key={formKey}
        defaults={defaults}
        refusal={refusal}
        earlierSave={earlierSave}
        priorities={priorities}
        assignees={assignees}
        onSave={onSave}
      />
    </FormDialog>
  );
}
