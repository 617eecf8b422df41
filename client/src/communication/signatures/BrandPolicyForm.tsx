import {
  PERSONAL_PROFILE_FIELDS,
  type BrandPolicy,
  type SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { fieldLabel } from '../../core/signatures/fields';
import { UnsavedMark } from './UnsavedMark';
import { formOf, OPTIONAL_REQUIRED_FIELDS, policyBody } from './adminForms';
import { POLICIES_PATH, send } from './api';
import { useStoredForm } from '../../core/ui/storedForm';

const SOCIAL_EXAMPLE = JSON.stringify({ label: 'GitHub', url: 'https://github.com/tarnwick' });

/** Checkboxes that all submit under `name`, one per [value, label] choice. */
function CheckGroup({
  legend,
  name,
  choices,
  checked,
}: {
  legend: string;
  name: string;
  choices: (readonly [string, string])[];
  checked: readonly string[];
}) {
  return (
    <fieldset>
      <legend>{legend}</legend>
      {choices.map(([value, label]) => (
        <label className="check" key={value}>
          <input
            type="checkbox"
            name={name}
            value={value}
            defaultChecked={checked.includes(value)}
          />
          {label}
        </label>
      ))}
    </fieldset>
  );
}

/** One brand's organisation policy, preset with the policy as stored (one brand per mount). */
export function BrandPolicyForm({
  policy,
  choices,
  run,
}: {
  policy: BrandPolicy;
  /** The brand's published templates, for the forced and allowed choices. */
  choices: SignatureTemplate[];
  /** Runs the write and reports it on the panel. */
  run: (action: () => Promise<unknown>) => Promise<void>;
}) {
  const stored = useStoredForm(JSON.stringify(policy));
  return (
    <form
      key={stored.key}
      className="signature-policy"
      onChange={stored.onChange}
      onSubmit={(event) => {
        const form = formOf(event);
        void run(
          stored.saving(() =>
            // Parsed inside the action: invalid JSON becomes the error text and nothing is sent.
            send(
              'PUT',
              `${POLICIES_PATH}/${encodeURIComponent(policy.brand_id)}`,
              policyBody(form),
            ),
          ),
        );
      }}
    >
      <div className="signature-choices">
        <label className="field">
          <span>회사명</span>
          <input name="company_name" required maxLength={100} defaultValue={policy.company_name} />
        </label>
        <label className="field">
          <span>영문 회사명</span>
          <input
            name="company_name_en"
            required
            maxLength={100}
            defaultValue={policy.company_name_en}
          />
        </label>
      </div>
      <label className="check">
        <input type="checkbox" name="required" defaultChecked={policy.required} />
        서명 필수
      </label>
      <label className="field">
        <span>전체 직원 공통 템플릿</span>
        <select name="forced" defaultValue={policy.forced_template_id ?? ''}>
          <option value="">직원이 선택</option>
          {choices.map((template) => (
            <option key={template.id} value={template.id}>
              {template.name}
            </option>
          ))}
        </select>
      </label>
      <CheckGroup
        legend="허용 템플릿 · 선택하지 않으면 모든 게시 템플릿"
        name="allowed"
        choices={choices.map((template) => [template.id, template.name])}
        checked={policy.allowed_template_ids}
      />
      <CheckGroup
        legend="개인 편집 허용"
        name="editable"
        choices={PERSONAL_PROFILE_FIELDS.map((key) => [key, fieldLabel(key)])}
        checked={policy.editable_fields}
      />
      <CheckGroup
        legend="추가 필수 노출"
        name="required_fields"
        choices={OPTIONAL_REQUIRED_FIELDS.map((key) => [key, fieldLabel(key)])}
        checked={policy.required_fields}
      />
      <label className="field">
        <span>관리자 승인 고지문</span>
        <textarea name="notice" maxLength={1500} defaultValue={policy.notice} />
      </label>
      <label className="field">
        <span>승인된 소셜 링크 JSON</span>
        <textarea name="social" rows={3} defaultValue={JSON.stringify(policy.social_links)} />
      </label>
      <p className="caption">예: [{SOCIAL_EXAMPLE}] · 승인된 HTTPS 도메인만 허용됩니다.</p>
      <div className="button-row">
        <button type="submit" className="primary">
          정책 저장
        </button>
        {stored.behind && <UnsavedMark />}
      </div>
    </form>
  );
}
