import type { Campaign } from '@tarnwick/contract/mail';
import { Badge } from '../../core/ui/blocks';
import { campaignStep } from './mailForm';

export function CampaignRow({
  campaign,
  onAction,
}: {
  campaign: Campaign;
  onAction: (campaign: Campaign, action: string) => void;
}) {
  const step = campaignStep(campaign.status);
  return (
    <li className="list-row mail-campaign">
      <span>
        <strong>{campaign.title}</strong>
        <small>
          {campaign.recipient_count}명 · 테스트 전용 · 처리 {campaign.delivered}
        </small>
      </span>
      <Badge>{campaign.status}</Badge>
      {step && (
        <button type="button" onClick={() => onAction(campaign, step.action)}>
          {step.label}
        </button>
      )}
      <button type="button" onClick={() => onAction(campaign, 'cancel')}>
        취소
      </button>
    </li>
  );
}
