import type { SignatureTemplate } from '@tarnwick/contract/signatures';
import { editTemplateBody, formOf } from './adminForms';
import { send, templatePath } from './api';
import { useStoredForm } from '../../core/ui/storedForm';
import { UnsavedMark } from './UnsavedMark';

/** The selected template's name, description and publication (one template per mount). */
export function TemplateEditForm({
  template,
  run,
}: {
  template: SignatureTemplate;
  /** Runs the write and reports it on the panel. */
  run: (action: () => Promise<unknown>) => Promise<void>;
}) {
  // A saved edit comes back as a new version with its new values.
  const stored = useStoredForm(String(template.version));
  return (
    <form
      key={stored.key}
      className="admin-block"
      onChange={stored.onChange}
      onSubmit={(event) => {
        const form = formOf(event);
        void run(
          stored.saving(() => send('PATCH', templatePath(template.id), editTemplateBody(form))),
        );
      }}
    >
      <h3>선택한 템플릿 편집 · v{template.version}</h3>
      <label className="field">
        <span>템플릿 이름</span>
        <input name="name" required maxLength={100} defaultValue={template.name} />
      </label>
      <label className="field">
        <span>템플릿 설명</span>
        <input name="description" maxLength={300} defaultValue={template.description} />
      </label>
      <label className="check">
        <input type="checkbox" name="published" defaultChecked={template.published} />
        게시
      </label>
      <div className="button-row">
        <button type="submit" className="primary">
          새 버전 저장
        </button>
        {stored.behind && <UnsavedMark />}
      </div>
    </form>
  );
}
