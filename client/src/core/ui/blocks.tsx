import { Children, cloneElement, isValidElement, type ReactElement, type ReactNode } from 'react';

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
}: {
  title: ReactNode;
  children?: ReactNode;
  action?: ReactNode;
  className?: string;
}) {
  return (
    <section className={className ? `panel ${className}` : 'panel'}>
      <div className="panel-heading">
        <h2>{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

/**
 * The label wraps its control, which names it for assistive technology already; a lone control also
 * gets the text as aria-label so that hints or error lines inside the label never become its name.
 */
export function Field({ label, children }: { label: string; children: ReactNode }) {
  const only = Children.count(children) === 1 ? Children.toArray(children)[0] : undefined;
  const control = isValidElement(only)
    ? cloneElement(only as ReactElement<{ 'aria-label'?: string }>, { 'aria-label': label })
    : children;
  return (
    <label className="field">
      <span>{label}</span>
      {control}
    </label>
  );
}
