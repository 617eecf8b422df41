import { zodResolver } from '@hookform/resolvers/zod';
import { useForm } from 'react-hook-form';
import { Field } from '../../core/ui/blocks';
import { type Opening, useRefusal } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import {
  conversationFormSchema,
  EMPTY_CONVERSATION_FORM,
  KIND_LABELS,
  type ConversationFormValues,
} from './conversationForm';

interface Choice {
  value: string;
  label: string;
}

/**
 * A refusal keeps the dialog open with what was typed; the page's error line lies under the dialog,
 * so the form repeats the refusal above its button.
 */
function ConversationForm({
  opening,
  members,
  onCreate,
}: {
  opening: Opening<'conversation', ConversationFormValues>;
  members: readonly Choice[];
  onCreate: (values: ConversationFormValues) => Promise<void>;
}) {
  const { register, handleSubmit, formState } = useForm<ConversationFormValues>({
    resolver: zodResolver(conversationFormSchema),
    defaultValues: opening.kept?.values ?? EMPTY_CONVERSATION_FORM,
  });
  const [failure, attempt] = useRefusal(opening.kept?.error ?? '');
  const submit = handleSubmit((values) => attempt(() => onCreate(values)));
  return (
    <form className="conversation-form" onSubmit={(event) => void submit(event)}>
      <Field label="이름">
        {(id) => <input id={id} required autoComplete="off" {...register('name')} />}
      </Field>
      {formState.errors.name && (
        <p className="field-error" role="alert">
          {formState.errors.name.message}
        </p>
      )}
      <Field label="대화 유형">
        {(id) => (
          <select id={id} {...register('kind')}>
            {Object.entries(KIND_LABELS).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label="참여자 (여러 명 선택 가능)">
        {(id) => (
          <select id={id} multiple size={5} {...register('members')}>
            {members.map((member) => (
              <option key={member.value} value={member.value}>
                {member.label}
              </option>
            ))}
          </select>
        )}
      </Field>
      <label className="check-row">
        <input type="checkbox" {...register('private')} />
        비공개 채널
      </label>
      {failure && <ErrorNotice error={failure} />}
      <div className="button-row conversation-form-actions">
        <button type="submit" className="primary" disabled={formState.isSubmitting}>
          만들기
        </button>
      </div>
    </form>
  );
}

export function NewConversationDialog({
  opening,
  members,
  onClose,
  onCreate,
}: {
  /** Each opening starts with an empty form, or with what a failed one kept. */
  opening: Opening<'conversation', ConversationFormValues> | null;
  members: readonly Choice[];
  onClose: () => void;
  onCreate: (values: ConversationFormValues) => Promise<void>;
}) {
  return (
    <FormDialog
      open={opening !== null}
      onOpenChange={(next) => !next && onClose()}
      title="새 대화 공간"
    >
      {opening && (
        <ConversationForm
          key={opening.id}
          opening={opening}
          members={members}
          onCreate={onCreate}
        />
      )}
    </FormDialog>
  );
}
