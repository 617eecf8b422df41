import { useState } from 'react';
import type { MailboxList } from '@tarnwick/contract/mail';
import { Badge } from '../../core/ui/blocks';

/** How the server delivers mail, as its mailbox list last said. */
export interface SendingMode {
  companyServer: boolean;
  external: boolean;
}

export const MODE_UNKNOWN = '발송 방식을 아직 확인하지 못했습니다.';

/**
 * The sending mode of the latest good mailbox list. A failed re-read is no news about the server,
 * so the last known mode stays; null until a list has arrived.
 */
export function useSendingMode(list: MailboxList | undefined): SendingMode | null {
  const [known, setKnown] = useState<SendingMode | null>(null);
  if (list) {
    const companyServer = list.provider === 'smtp_imap';
    const external = list.external_sending;
    if (known?.companyServer !== companyServer || known.external !== external)
      setKnown({ companyServer, external });
  }
  return known;
}

export function SendingModeStrip({ mode }: { mode: SendingMode | null }) {
  if (!mode)
    return (
      <div className="mail-status">
        <Badge>확인 중</Badge>
        <span>{MODE_UNKNOWN}</span>
      </div>
    );
  return (
    <div className="mail-status">
      {mode.companyServer ? (
        <Badge tone="green">회사 메일 서버</Badge>
      ) : (
        <Badge tone="amber">SANDBOX</Badge>
      )}
      <span>
        {mode.external
          ? '수신함을 자동으로 동기화합니다.'
          : '외부 메일 실발송 비활성 · 기존 Cloudflare 수신 경로 유지'}
      </span>
    </div>
  );
}
