import { zodResolver } from '@hookform/resolvers/zod';
import { useRef, useState, type BaseSyntheticEvent } from 'react';
import { useForm, type FieldErrors } from 'react-hook-form';
import { SignaturePicker } from '../../core/signatures/SignaturePicker';
import { Field } from '../../core/ui/blocks';
import { type Opening, useRefusal } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import {
  composeSchema,
  currentLocalMinute,
  type ComposeDraft,
  type ComposeValues,
  type SenderChoice,
} from './mailForm';

function FieldError({
  errors,
  name,
}: {
  errors: FieldErrors<ComposeValues>;
  name: keyof ComposeValues;
}) {
  const message = errors[name]?.message;
  return (
    message && (
      <p className="field-error" role="alert">
        {message}
      </p>
    )
  );
}

/**
 * One opening's form. It is mounted afresh per opening, so its values, sender and signature start
 * from `start` (the mode's table, or what a closed opening of the same subject kept); a refused
 * send leaves it mounted with everything typed and chosen.
 */
function ComposeForm({
  start,
  refusal,
  quoted,
  sendLabel,
  onSubmit,
}: ComposeDialogProps & { start: ComposeDraft; refusal: string }) {
  const {
    register,
    handleSubmit,
    formState: { errors },
  } = useForm<ComposeValues>({
    resolver: zodResolver(composeSchema),
    defaultValues: start.values,
  });
  const [sender, setSender] = useState<SenderChoice>({
    identityId: start.identityId,
    signatureId: start.signatureId,
  });
  // This opening's own refusal and pending write: another opening's never show here.
  const [error, attempt] = useRefusal(refusal);
  const [submitting, setSubmitting] = useState(false);
  const inFlight = useRef(false);
  // A second Enter before the first write's answer sends nothing more.
  const send = async (values: ComposeValues, event?: BaseSyntheticEvent) => {
    if (inFlight.current) return;
    // Enter in a one-line field submits through the first button, "임시 저장".
    const submitter = (event?.nativeEvent as SubmitEvent | undefined)?.submitter;
    const draft = !(submitter instanceof HTMLButtonElement) || submitter.value !== 'send';
    inFlight.current = true;
    setSubmitting(true);
    await attempt(() => onSubmit({ ...sender, values, requestId: start.requestId }, draft));
    inFlight.current = false;
    setSubmitting(false);
  };
  const invalid = (name: keyof ComposeValues) => (errors[name] ? true : undefined);
  return (
    <form className="mail-form" noValidate onSubmit={(event) => void handleSubmit(send)(event)}>
      {error && <ErrorNotice error={error} />}
      <SignaturePicker
        identityId={sender.identityId}
        onIdentityChange={(identityId) => setSender((now) => ({ ...now, identityId }))}
        selection={sender.signatureId}
        onSelectionChange={(signatureId) => setSender((now) => ({ ...now, signatureId }))}
      />
      <Field label="받는 사람 (쉼표 구분)">
        {(id) => (
          <input
            id={id}
            required
            aria-invalid={invalid('to')}
            autoComplete="off"
            {...register('to')}
          />
        )}
      </Field>
      <FieldError errors={errors} name="to" />
      <Field label="제목">
        {(id) => (
          <input id={id} required aria-invalid={invalid('subject')} {...register('subject')} />
        )}
      </Field>
      <FieldError errors={errors} name="subject" />
      <Field label="본문">
        {(id) => (
          <textarea
            id={id}
            rows={7}
            required
            aria-invalid={invalid('body')}
            {...register('body')}
          />
        )}
      </Field>
      <FieldError errors={errors} name="body" />
      {quoted !== null && (
        <details className="mail-quote">
          <summary>이전 메일 인용 · 본문 아래 유지</summary>
          <pre>{quoted}</pre>
        </details>
      )}
      <Field label="예약 시간 (선택 · 기기 현지 시간)">
        {(id) => (
          <input
            id={id}
            type="datetime-local"
            min={currentLocalMinute()}
            aria-invalid={invalid('send_at')}
            {...register('send_at')}
          />
        )}
      </Field>
      <FieldError errors={errors} name="send_at" />
      <div className="button-row mail-form-actions">
        <button type="submit" name="action" value="draft" disabled={submitting}>
          임시 저장
        </button>
        <button type="submit" name="action" value="send" className="primary" disabled={submitting}>
          {sendLabel}
        </button>
      </div>
    </form>
  );
}

export interface ComposeDialogProps {
  quoted: string | null;
  sendLabel: string;
  /** Rejects with the refusal while this opening is shown; resolves otherwise. */
  onSubmit: (sent: ComposeDraft, draft: boolean) => Promise<void>;
}

export function ComposeDialog({
  opening,
  title,
  start,
  onClose,
  ...form
}: ComposeDialogProps & {
  opening: Opening<unknown, ComposeDraft> | null;
  title: string;
  start: ComposeDraft;
  onClose: () => void;
}) {
  return (
    <FormDialog
      open={opening !== null}
      onOpenChange={(next) => !next && onClose()}
      title={title}
      className="mail-dialog"
    >
      {opening && (
        <ComposeForm key={opening.id} start={start} refusal={opening.kept?.error ?? ''} {...form} />
      )}
    </FormDialog>
  );
}
