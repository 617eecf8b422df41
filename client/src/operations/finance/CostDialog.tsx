import { zodResolver } from '@hookform/resolvers/zod';
import { useForm } from 'react-hook-form';
import { COST_CATEGORIES } from '@tarnwick/contract/finance';
import { Field } from '../../core/ui/blocks';
import { type Opening, useRefusal } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import {
  costFormDefaults,
  costFormSchema,
  DESCRIPTION_LIMIT,
  type CostFormValues,
} from './costForm';

/**
 * Mounted afresh at every opening, so each registration starts from the defaults; after a refusal
 * it stays mounted and keeps what was typed.
 */
function CostForm({
  opening,
  today,
  onSubmit,
}: {
  opening: Opening<'cost', CostFormValues>;
  today: string;
  onSubmit: (values: CostFormValues) => Promise<void>;
}) {
  const {
    register,
    handleSubmit,
    formState: { errors, isSubmitting },
  } = useForm<CostFormValues>({
    resolver: zodResolver(costFormSchema),
    defaultValues: opening.kept?.values ?? costFormDefaults(today),
  });
  // This opening's own refusal, repeated here because the open dialog covers the screen's line.
  const [error, attempt] = useRefusal(opening.kept?.error ?? '');
  const submit = handleSubmit((values) => attempt(() => onSubmit(values)));
  const firstProblem = Object.values(errors)[0]?.message;
  return (
    <form className="cost-form" onSubmit={(event) => void submit(event)}>
      <Field label="내역">
        {(id) => (
          <input
            id={id}
            required
            maxLength={DESCRIPTION_LIMIT}
            aria-invalid={errors.description ? true : undefined}
            {...register('description')}
          />
        )}
      </Field>
      <Field label="분류">
        {(id) => (
          <select id={id} {...register('category')}>
            {COST_CATEGORIES.map((category) => (
              <option key={category} value={category}>
                {category}
              </option>
            ))}
          </select>
        )}
      </Field>
      <div className="two-column">
        <Field label="금액 (KRW)">
          {(id) => (
            <input
              id={id}
              type="number"
              required
              min={0}
              step="0.0001"
              inputMode="decimal"
              aria-invalid={errors.amount ? true : undefined}
              {...register('amount')}
            />
          )}
        </Field>
        <Field label="귀속일">
          {(id) => <input id={id} type="date" required {...register('incurred_at')} />}
        </Field>
      </div>
      <Field label="증빙 참조">
        {(id) => (
          <input id={id} placeholder="승인된 증빙 번호 또는 보관 위치" {...register('evidence')} />
        )}
      </Field>
      {firstProblem && (
        <p className="field-error" role="alert">
          {firstProblem}
        </p>
      )}
      <div className="button-row cost-form-actions">
        <button type="submit" className="primary" disabled={isSubmitting}>
          등록
        </button>
      </div>
      {error && <ErrorNotice error={error} />}
    </form>
  );
}

export function CostDialog({
  opening,
  today,
  onClose,
  onSubmit,
}: {
  opening: Opening<'cost', CostFormValues> | null;
  today: string;
  onClose: () => void;
  /** Rejects when the server refuses; the dialog then stays open. */
  onSubmit: (values: CostFormValues) => Promise<void>;
}) {
  return (
    <FormDialog
      open={opening !== null}
      onOpenChange={(open) => !open && onClose()}
      title="비용 등록"
      width="narrow"
    >
      {opening && <CostForm key={opening.id} opening={opening} today={today} onSubmit={onSubmit} />}
    </FormDialog>
  );
}
