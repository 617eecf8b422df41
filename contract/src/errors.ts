// Failure bodies. A string `detail` is shown to the user verbatim; a list (one entry per invalid
// field) is for developers, and the client shows its status text instead.

export interface ValidationIssue {
  /** Where the problem is, e.g. ["body", "email"]. */
  loc: (string | number)[];
  msg: string;
  type: string;
}

export interface ErrorBody {
  detail: string | ValidationIssue[];
}
