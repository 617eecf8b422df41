import { lazy, Suspense, type MouseEvent } from 'react';

const QrCode = lazy(() => import('./QrCode'));

/** One click selects the whole key, so it can be copied without dragging across it. */
function selectWhole(event: MouseEvent<HTMLElement>) {
  const selection = window.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(event.currentTarget);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** The provisioning address as a vector QR code on a white tile, and the key as text beneath it. */
export function AuthenticatorKey({
  uri,
  secret,
  size,
}: {
  uri: string;
  secret: string;
  size: number;
}) {
  return (
    <div className="authenticator-key">
      <div className="qr-tile">
        {/* A blank of the code's size while its chunk loads, so nothing below it moves. */}
        <Suspense fallback={<span style={{ display: 'block', width: size, height: size }} />}>
          <QrCode value={uri} size={size} />
        </Suspense>
      </div>
      <code className="secret-code" onClick={selectWhole}>
        {secret}
      </code>
    </div>
  );
}

/** The six-digit code field of the enrolment forms; the browser's own validation checks it. */
export function OneTimeCodeInput({ id }: { id: string }) {
  return (
    <input
      id={id}
      name="code"
      inputMode="numeric"
      pattern="[0-9]{6}"
      maxLength={6}
      required
      autoComplete="one-time-code"
    />
  );
}
