import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import type { ConversationBody } from '@tarnwick/contract/chat';
import { Field } from '../../core/ui/blocks';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice, errorText } from '../../core/ui/notices';
import {
  conversationFormSchema,
  EMPTY_CONVERSATION_FORM,
  KIND_LABELS,
  toConversationBody,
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
  members,
  onCreate,
}: {
  members: readonly Choice[];
  onCreate: (body: ConversationBody) => Promise<void>;
}) {
  const { register, handleSubmit, formState } = useForm<ConversationFormValues>({
    resolver: zodResolver(conversationFormSchema),
    defaultValues: EMPTY_CONVERSATION_FORM,
  });
  const [failure, setFailure] = useState('');
  const submit = handleSubmit(async (values) => {
    setFailure('');
    try {
      await onCreate(toConversationBody(values));
    } catch (error) {
      setFailure(errorText(error));
    }
  });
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
  open,
  opening,
  members,
  onOpenChange,
  onCreate,
}: {
  open: boolean;
  /** Changes with every opening, so each one starts with an empty form. */
  opening: number;
  members: readonly Choice[];
  onOpenChange: (open: boolean) => void;
  onCreate: (body: ConversationBody) => Promise<void>;
}) {
  return (
    <FormDialog open={open} onOpenChange={onOpenChange} title="새 대화 공간">
      <ConversationForm key={opening} members={members} onCreate={onCreate} />
    </FormDialog>
  );
}
