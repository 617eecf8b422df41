import {
  fieldMaxLength,
  type BrandPolicy,
  type SignaturePreference,
} from '@tarnwick/contract/signatures';
import { fieldLabel } from '../../core/signatures/fields';
import { movedUp, overrideValue, type FieldRow } from './preference';

/** The parts of a preference a user chooses: language, link style, fields and own values. */
export function PreferenceFields({
  editing,
  rows,
  policy,
  profile,
  edit,
}: {
  editing: SignaturePreference;
  rows: FieldRow[];
  policy: BrandPolicy | undefined;
  profile: Record<string, string>;
  edit: (change: Partial<SignaturePreference>) => void;
}) {
  return (
    <>
      <div className="signature-choices">
        <label className="field">
          <span>표시 언어</span>
          <select
            value={editing.locale ?? 'ko'}
            onChange={(event) => edit({ locale: event.target.value === 'en' ? 'en' : 'ko' })}
          >
            <option value="ko">한국어</option>
            <option value="en">English</option>
          </select>
        </label>
        <label className="field">
          <span>링크 표시</span>
          <select
            value={editing.link_style ?? 'url'}
            onChange={(event) =>
              edit({ link_style: event.target.value === 'label' ? 'label' : 'url' })
            }
          >
            <option value="url">주소</option>
            <option value="label">라벨</option>
          </select>
        </label>
      </div>
      <fieldset className="signature-fields">
        <legend>노출 필드와 순서</legend>
        <ol>
          {rows.map((row, index) => (
            <li key={row.key}>
              <label>
                <input
                  type="checkbox"
                  checked={row.checked}
                  disabled={row.required}
                  onChange={(event) =>
                    edit({
                      field_visibility: {
                        ...editing.field_visibility,
                        [row.key]: event.target.checked,
                      },
                    })
                  }
                />
                {row.label}
              </label>
              <button
                type="button"
                className="icon-button"
                aria-label={`${fieldLabel(row.key)} 위로`}
                disabled={index === 0}
                onClick={() => edit({ field_order: movedUp(editing, index) })}
              >
                ↑
              </button>
            </li>
          ))}
        </ol>
      </fieldset>
      <h3>개인 수정 허용 항목</h3>
      <div className="signature-overrides">
        {(policy?.editable_fields ?? []).map((key) => (
          <label className="field" key={key}>
            <span>{fieldLabel(key)}</span>
            <input
              value={overrideValue(editing, profile, key)}
              maxLength={fieldMaxLength(key)}
              onChange={(event) =>
                edit({ overrides: { ...editing.overrides, [key]: event.target.value } })
              }
            />
          </label>
        ))}
      </div>
    </>
  );
}
