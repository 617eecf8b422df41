import { QRCodeSVG } from 'qrcode.react';

/** The provisioning address as a vector QR code; a chunk of its own, loaded only on enrolment. */
export default function QrCode({ value, size }: { value: string; size: number }) {
  return (
    <QRCodeSVG
      value={value}
      size={size}
      level="L"
      marginSize={0}
      bgColor="#ffffff"
      fgColor="#000000"
      title="인증 앱 등록 QR 코드"
    />
  );
}
