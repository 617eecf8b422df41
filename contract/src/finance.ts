/** The part of GET /finance?start=…&end=… that the home dashboard reads. */
export interface FinanceSummary {
  /** Net revenue of the period: a number, numeric text, or null when it cannot be settled. */
  net: number | string | null;
  ledger: {
    /** "live" once real payment data is connected. */
    state: string;
    source: string;
  };
}
