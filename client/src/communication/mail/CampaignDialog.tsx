import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import { SignaturePicker } from '../../core/signatures/SignaturePicker';
import { Field } from '../../core/ui/blocks';
import { type Opening, useRefusal } from '../../core/ui/dialogWrites';
import { FormDialog } from '../../core/ui/FormDialog';
import { ErrorNotice } from '../../core/ui/notices';
import {
  CAMPAIGN_DEFAULTS,
  campaignSchema,
  PURPOSE_LABELS,
  type CampaignDraft,
  type CampaignValues,
  type SenderChoice,
} from './mailForm';

interface CampaignFormProps {
  onSubmit: (sent: CampaignDraft) => Promise<void>;
}

/** One opening's form: text, sender and signature start from what a closed opening kept, if any. */
function CampaignForm({
  opening,
  onSubmit,
}: CampaignFormProps & { opening: Opening<SenderChoice, CampaignDraft> }) {
  const kept = opening.kept?.values;
  const {
    register,
    handleSubmit,
    formState: { errors },
  } = useForm<CampaignValues>({
    resolver: zodResolver(campaignSchema),
    defaultValues: kept?.values ?? CAMPAIGN_DEFAULTS,
  });
  const [sender, setSender] = useState<SenderChoice>({
    identityId: kept?.identityId ?? opening.subject.identityId,
    signatureId: kept?.signatureId ?? opening.subject.signatureId,
  });
  const [error, attempt] = useRefusal(opening.kept?.error ?? '');
  const submit = handleSubmit((values) => attempt(() => onSubmit({ ...sender, values })));
  const problem = (name: keyof CampaignValues) =>
    errors[name]?.message && (
      <p className="field-error" role="alert">
        {errors[name].message}
      </p>
    );
  return (
    <form className="mail-form" noValidate onSubmit={(event) => void submit(event)}>
      {error && <ErrorNotice error={error} />}
      <SignaturePicker
        identityId={sender.identityId}
        onIdentityChange={(identityId) => setSender((now) => ({ ...now, identityId }))}
        selection={sender.signatureId}
        onSelectionChange={(signatureId) => setSender((now) => ({ ...now, signatureId }))}
      />
      <Field label="캠페인 이름">{(id) => <input id={id} required {...register('title')} />}</Field>
      {problem('title')}
      <Field label="제목">{(id) => <input id={id} required {...register('subject')} />}</Field>
      {problem('subject')}
      <Field label="목적">
        {(id) => (
          <select id={id} {...register('purpose')}>
            {Object.entries(PURPOSE_LABELS).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label="수신자 이메일 (줄 또는 쉼표 구분)">
        {(id) => <textarea id={id} rows={4} required {...register('recipients')} />}
      </Field>
      {problem('recipients')}
      <label className="mail-consent">
        <input type="checkbox" {...register('consent')} />
        수신동의 증빙을 확인했습니다
      </label>
      <Field label="본문">
        {(id) => <textarea id={id} rows={6} required {...register('body')} />}
      </Field>
      {problem('body')}
      <div className="button-row mail-form-actions">
        <button type="submit" className="primary">
          초안 만들기
        </button>
      </div>
    </form>
  );
}

export function CampaignDialog({
  opening,
  onClose,
  ...form
}: CampaignFormProps & {
  opening: Opening<SenderChoice, CampaignDraft> | null;
  onClose: () => void;
}) {
  return (
    <FormDialog
      open={opening !== null}
      onOpenChange={(next) => !next && onClose()}
      title="캠페인 작성"
      className="mail-dialog"
    >
      {opening && <CampaignForm key={opening.id} opening={opening} {...form} />}
    </FormDialog>
  );
}
