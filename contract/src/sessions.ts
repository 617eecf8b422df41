/**
 * An element of GET /sessions: one sign-in of the caller, as a plain list (not under `items`).
 * DELETE /sessions/{id} ends it: its access and refresh tokens stop working at once.
 */
export interface DeviceSession {
  id: string;
  /** A short name of the signing-in device, from its user agent ("Chrome · Linux"). */
  device: string;
  created_at: string;
  expires_at: string;
}
