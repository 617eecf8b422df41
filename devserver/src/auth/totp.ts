import { Secret, TOTP } from 'otpauth';

const PERIOD = 30;

function totpFor(secret: string, account: string): TOTP {
  return new TOTP({
    issuer: 'Tarnwick HQ',
    label: account,
    algorithm: 'SHA1',
    digits: 6,
    period: PERIOD,
    secret: Secret.fromBase32(secret),
  });
}

export function newTotpSecret(): string {
  return new Secret({ size: 20 }).base32;
}

export function provisioningUri(secret: string, account: string): string {
  return totpFor(secret, account).toString();
}

export function stepAt(now: number): number {
  return Math.floor(now / 1000 / PERIOD);
}

export function codeForStep(secret: string, step: number): string {
  return totpFor(secret, '').generate({ timestamp: step * PERIOD * 1000 });
}

/**
 * The time step the code belongs to, accepting one step either side for clock drift, or null.
 * Callers compare steps to refuse a code that was already used (RFC 6238, section 5.2).
 */
export function matchingStep(secret: string, code: string, now: number): number | null {
  if (!/^\d{6}$/.test(code)) return null;
  const delta = totpFor(secret, '').validate({ token: code, timestamp: now, window: 1 });
  if (delta === null) return null;
  return stepAt(now) + delta;
}
