// The home dashboard's own reads; it also reads "/tasks", "/monitoring" and the month's "/finance".

/** GET /overview: one line per connected provider that the home screen summarises. */
export interface Overview {
  /** The mail provider's state, as one sentence for people. */
  mail: string;
}

/** An item of GET /notices, newest first. */
export interface Notice {
  id: number;
  created_at: string;
  title: string;
  body: string;
}
