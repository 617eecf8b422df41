import type { ReactNode } from 'react';
import { EmptyState } from './notices';

export interface Column<Row> {
  header: string;
  cell: (row: Row) => ReactNode;
  /** "numeric" right-aligns figures; any class given styles both the head and the cells. */
  className?: string;
}

/**
 * A list of records as a table, in the order given (the server's). Wide tables scroll sideways in
 * their own box instead of widening the page.
 */
export function DataTable<Row>({
  label,
  columns,
  rows,
  rowKey,
  emptyText,
}: {
  /** The table's accessible name. */
  label: string;
  columns: readonly Column<Row>[];
  rows: readonly Row[];
  /** Unique among the rows; the row's place is given for rows that have no identity of their own. */
  rowKey: (row: Row, index: number) => string | number;
  /** Shown instead of an empty body; without it the table stays with its header only. */
  emptyText?: string;
}) {
  return (
    <div className="table-scroll">
      <table aria-label={label}>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column.header} scope="col" className={column.className}>
                {column.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr key={rowKey(row, index)}>
              {columns.map((column) => (
                <td key={column.header} className={column.className}>
                  {column.cell(row)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {rows.length === 0 && emptyText !== undefined && <EmptyState text={emptyText} />}
    </div>
  );
}
