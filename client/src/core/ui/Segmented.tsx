export interface SegmentOption<Value extends string> {
  value: Value;
  label: string;
}

/**
 * A pill-shaped switch between a few views or choices (tabs of a screen, a basis, a period). Each
 * part is a toggle button, so the chosen one is announced as pressed.
 */
export function Segmented<Value extends string>({
  label,
  options,
  value,
  onChange,
}: {
  /** The group's accessible name. */
  label: string;
  options: readonly SegmentOption<Value>[];
  value: Value;
  onChange: (value: Value) => void;
}) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          className={option.value === value ? 'selected' : undefined}
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
