import type { SignatureTemplate } from '@tarnwick/contract/signatures';
import { SignaturePreviewFrame } from '../../core/signatures/SignaturePreviewFrame';
import { brandLabel } from '../../core/signatures/fields';

/** The published cards of the filter; the one the current preview renders stands pressed. */
export function TemplateCards({
  cards,
  chosenId,
  onChoose,
}: {
  cards: readonly SignatureTemplate[];
  chosenId: string | null;
  onChoose: (template: SignatureTemplate) => void;
}) {
  return (
    <section aria-label="서명 템플릿" className="signature-cards">
      {cards.map((template) => {
        const chosen = chosenId === template.id;
        return (
          <button
            key={template.id}
            type="button"
            className={chosen ? 'signature-card selected' : 'signature-card'}
            aria-pressed={chosen}
            onClick={() => onChoose(template)}
          >
            <span className="signature-card-brand">
              {brandLabel(template.brand_id)} <small>v{template.version}</small>
            </span>
            <SignaturePreviewFrame
              html={template.sample.preview_html}
              mini
              title={`${template.name} 샘플`}
            />
            <strong>{template.name}</strong>
            <small className="signature-card-description">{template.description}</small>
            <span className="signature-card-use">이 서명 사용 →</span>
          </button>
        );
      })}
    </section>
  );
}
