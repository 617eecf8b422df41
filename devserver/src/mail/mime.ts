// A sent message as an Internet message file: RFC 5322 headers, the plain and HTML forms as
// multipart/alternative and, when the signature references a brand logo by Content-ID, the logo as
// a related part. Every header value passes through here, so a line break in a subject or an
// address can never start a header of its own.
import { randomBytes } from 'node:crypto';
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

const CRLF = '\r\n';

/** Header text without any line break or other control character. */
const headerSafe = (text: string) =>
  [...text]
    .map((character) => (/\p{Cc}/u.test(character) ? ' ' : character))
    .join('')
    .replace(/ {2,}/g, ' ')
    .trim();

/**
 * RFC 2047 encoded words for text outside ASCII: UTF-8, base64, each word at most 75 characters and
 * never splitting a character; the words are folded onto continuation lines.
 */
export function encodeHeaderText(text: string): string {
  const clean = headerSafe(text);
  if (/^[\x20-\x7e]*$/.test(clean)) return clean;
  const words: string[] = [];
  let chunk = '';
  for (const character of clean) {
    if (Buffer.byteLength(chunk + character) > 45) {
      words.push(chunk);
      chunk = '';
    }
    chunk += character;
  }
  if (chunk) words.push(chunk);
  return words
    .map((word) => `=?UTF-8?B?${Buffer.from(word, 'utf8').toString('base64')}?=`)
    .join(`${CRLF} `);
}

const base64Lines = (data: Buffer) => (data.toString('base64').match(/.{1,76}/g) ?? []).join(CRLF);

const DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec'.split(' ');
const two = (value: number) => String(value).padStart(2, '0');

/** The date as RFC 5322 writes it, in Seoul time (which keeps no daylight saving). */
export function mailDate(ms: number): string {
  const seoul = new Date(ms + 9 * 3600_000);
  return (
    `${DAYS[seoul.getUTCDay()]}, ${seoul.getUTCDate()} ${MONTHS[seoul.getUTCMonth()]} ` +
    `${seoul.getUTCFullYear()} ${two(seoul.getUTCHours())}:${two(seoul.getUTCMinutes())}:` +
    `${two(seoul.getUTCSeconds())} +0900`
  );
}

function textPart(type: string, text: string): string {
  return [
    `Content-Type: ${type}; charset=UTF-8`,
    'Content-Transfer-Encoding: base64',
    '',
    base64Lines(Buffer.from(text.replace(/\r?\n/g, CRLF), 'utf8')),
  ].join(CRLF);
}

function logoParts(html: string): string[] {
  return Object.entries(LOGO_CID)
    .filter(([, cid]) => html.includes(`cid:${cid}`))
    .map(([brand, cid]) => {
      const address = logoDataAddress(brand as keyof typeof LOGO_CID);
      const data = Buffer.from(address.slice(address.indexOf(',') + 1), 'base64');
      return [
        `Content-Type: image/svg+xml; name="${brand}-logo.svg"`,
        'Content-Transfer-Encoding: base64',
        `Content-ID: <${cid}>`,
        `Content-Disposition: inline; filename="${brand}-logo.svg"`,
        '',
        base64Lines(data),
      ].join(CRLF);
    });
}

const multipart = (boundary: string, parts: string[]) =>
  parts.map((part) => `--${boundary}${CRLF}${part}${CRLF}`).join('') + `--${boundary}--`;

export function renderMime(input: MimeInput): string {
  const token = randomBytes(9).toString('hex');
  const alternative = `alt-${token}`;
  const related = `rel-${token}`;
  const body = multipart(alternative, [
    textPart('text/plain', input.plain),
    textPart('text/html', input.html),
  ]);
  const logos = logoParts(input.html);
  const headers = [
    `From: ${headerSafe(input.from)}`,
    `To: ${input.to.map(headerSafe).join(', ')}`,
    `Subject: ${encodeHeaderText(input.subject)}`,
    `Date: ${mailDate(input.date)}`,
    `Message-ID: ${headerSafe(input.messageId)}`,
    ...(input.inReplyTo
      ? [
          `In-Reply-To: ${headerSafe(input.inReplyTo)}`,
          `References: ${headerSafe(input.inReplyTo)}`,
        ]
      : []),
    'MIME-Version: 1.0',
  ];
  if (logos.length === 0)
    return [
      ...headers,
      `Content-Type: multipart/alternative; boundary="${alternative}"`,
      '',
      body,
      '',
    ].join(CRLF);
  const top = multipart(related, [
    `Content-Type: multipart/alternative; boundary="${alternative}"${CRLF}${CRLF}${body}`,
    ...logos,
  ]);
  return [
    ...headers,
    `Content-Type: multipart/related; boundary="${related}"; type="multipart/alternative"`,
    '',
    top,
    '',
  ].join(CRLF);
}
