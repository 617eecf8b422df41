import { useId, type ReactNode } from 'react';

export function PageHeading({
  title,
  description,
  action,
}: {
  title: ReactNode;
  description: ReactNode;
  action?: ReactNode;
}) {
  return (
    <div className="page-heading">
      <div>
        <h1>{title}</h1>
        <p>{description}</p>
      </div>
      {action}
    </div>
  );
}

export type BadgeTone = 'neutral' | 'green' | 'amber' | 'purple';

export function Badge({ children, tone = 'neutral' }: { children: ReactNode; tone?: BadgeTone }) {
  return <span className={`badge ${tone}`}>{children}</span>;
}

export function Panel({
  title,
  children,
  action,
  className,
  headingLevel = 2,
}: {
  title: ReactNode;
  children?: ReactNode;
  action?: ReactNode;
  className?: string;
  /** 1 where the panel is the whole page and its title the page's one level-1 heading. */
  headingLevel?: 1 | 2;
}) {
  const Heading = headingLevel === 1 ? 'h1' : 'h2';
  return (
    <section className={className ? `panel ${className}` : 'panel'}>
      <div className="panel-heading">
        <Heading>{title}</Heading>
        {action}
      </div>
      {children}
    </section>
  );
}

/**
 * The label is tied to its control by id, so whatever renders the control (a plain input or a
 * component around one) is named by the label's text; the caller puts the id on the control.
 */
export function Field({
  label,
  children,
}: {
  label: string;
  children: (controlId: string) => ReactNode;
}) {
  const id = useId();
  return (
    <label className="field" htmlFor={id}>
      <span>{label}</span>
      {children(id)}
    </label>
  );
}
