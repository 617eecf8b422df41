// A sent message as an Internet message file, composed by nodemailer: the plain and HTML forms as
// alternatives and, when the signature references a brand logo by Content-ID, the logo as a related
// part. The composer encodes and folds every header, so a line break in a subject or an address
// cannot start a header of its own.
import MailComposer from 'nodemailer/lib/mail-composer';
import { LOGO_CID, logoDataAddress } from '../signatures/render.ts';

export interface MimeInput {
  from: string;
  to: string[];
  subject: string;
  /** Milliseconds since the epoch. */
  date: number;
  messageId: string;
  inReplyTo: string;
  plain: string;
  html: string;
}

/** The brand logos the HTML shows by Content-ID, as inline parts beside it. */
function logoParts(html: string) {
  return Object.entries(LOGO_CID)
    .filter(([, cid]) => html.includes(`cid:${cid}`))
    .map(([brand, cid]) => {
      const address = logoDataAddress(brand as keyof typeof LOGO_CID);
      return {
        cid,
        filename: `${brand}-logo.svg`,
        contentType: 'image/svg+xml',
        contentDisposition: 'inline',
        content: Buffer.from(address.slice(address.indexOf(',') + 1), 'base64'),
      };
    });
}

export function renderMime(input: MimeInput): Promise<Buffer> {
  return new MailComposer({
    from: input.from,
    to: input.to,
    subject: input.subject,
    date: new Date(input.date),
    messageId: input.messageId,
    ...(input.inReplyTo ? { inReplyTo: input.inReplyTo, references: input.inReplyTo } : {}),
    text: input.plain,
    html: input.html,
    textEncoding: 'base64',
    attachments: logoParts(input.html),
  })
    .compile()
    .build();
}
