import type { ReactNode } from 'react';

/** One figure of a screen's card row; the grid around the cards (class "kpi-grid") is the screen's. */
export function KpiCard({
  title,
  value,
  note,
  icon,
}: {
  title: string;
  value: string;
  note: string;
  icon: ReactNode;
}) {
  return (
    <section className="kpi" aria-label={title}>
      <div className="kpi-title">
        <span>{title}</span>
        {icon}
      </div>
      <strong className="kpi-value">{value}</strong>
      <small className="kpi-note">{note}</small>
    </section>
  );
}
