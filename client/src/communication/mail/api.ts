import type { ItemList } from '@tarnwick/contract/lists';
import type {
  Campaign,
  CampaignBody,
  MailBody,
  MailboxList,
  MailMessage,
  QueueItem,
} from '@tarnwick/contract/mail';
import { pathQuery } from '../../core/api/client';
import { useWrite } from '../../core/api/write';
import { useRead } from '../../core/api/read';

export const MAILBOXES_PATH = '/mailboxes';
export const MAIL_PATH = '/mail';
export const QUEUE_PATH = '/mail/queue';
export const CAMPAIGNS_PATH = '/campaigns';
export const MIME_FILE_NAME = 'Tarnwick-HQ-message.eml';

const FOLDER_EVERY_MS = 10_000;
const QUEUE_EVERY_MS = 5_000;

export const folderPath = (mailboxId: string, folder: string) =>
  `${MAIL_PATH}?mailbox_id=${encodeURIComponent(mailboxId)}&folder=${encodeURIComponent(folder)}`;

export function useMailboxes() {
  return useRead(pathQuery<MailboxList>(MAILBOXES_PATH));
}

export function useFolder(mailboxId: string, folder: string) {
  return useRead(
    pathQuery<ItemList<MailMessage>>(
      folderPath(mailboxId, folder),
      mailboxId !== '',
      FOLDER_EVERY_MS,
    ),
  );
}

export function useQueue() {
  return useRead(pathQuery<ItemList<QueueItem>>(QUEUE_PATH, true, QUEUE_EVERY_MS));
}

export function useCampaigns(enabled: boolean) {
  return useRead(pathQuery<ItemList<Campaign>>(CAMPAIGNS_PATH, enabled));
}

/**
 * No request key header: the body's `request_id` is the mail's own replay key, which the server
 * checks against the whole request, whereas a header key would answer a send with the earlier
 * draft save of the same opening.
 */
export function useSendMail() {
  return useWrite<MailBody>({
    method: 'POST',
    path: () => MAIL_PATH,
    body: (body) => body,
    // The open folder, and the queue so that a new send shows in its panel at once.
    invalidates: [MAIL_PATH, QUEUE_PATH],
  });
}

/** A campaign created under its opening's request key: a retry after a lost answer is one campaign. */
export function useCreateCampaign() {
  return useWrite<{ campaign: CampaignBody; key: string }>({
    method: 'POST',
    path: () => CAMPAIGNS_PATH,
    body: ({ campaign }) => campaign,
    invalidates: [CAMPAIGNS_PATH],
    requestKey: ({ key }) => key,
  });
}

export function useCampaignAction() {
  return useWrite<{ id: number; action: string }>({
    method: 'POST',
    path: ({ id }) => `${CAMPAIGNS_PATH}/${id}/action`,
    body: ({ action }) => ({ action }),
    invalidates: [CAMPAIGNS_PATH],
  });
}
