// The six signature layouts and their renderer. Every value that comes from outside (profiles,
// overrides, policies, member names) is HTML-escaped here, and a link is made only from an HTTPS or
// HTTP address, so nothing a user or an administrator types can become markup in a signature.
import { DEFAULT_FIELD_ORDER, type SocialLink } from '@tarnwick/contract/signatures';

export interface Layout {
  key: string;
  brand: 'tarnwick' | 'quenda';
  /** Where the logo sits: beside the text, above it, or not at all. */
  logo: 'side' | 'top' | 'none';
  accent: string;
  /** A bordered card, a rule above the text, or plain. */
  frame: 'card' | 'rule' | 'plain';
  /** All fields on one line, separated by " | ". */
  compact: boolean;
}

export const LAYOUTS: readonly Layout[] = [
  {
    key: 'tarnwick-classic',
    brand: 'tarnwick',
    logo: 'side',
    accent: '#1f6feb',
    frame: 'plain',
    compact: false,
  },
  {
    key: 'tarnwick-compact',
    brand: 'tarnwick',
    logo: 'none',
    accent: '#1f6feb',
    frame: 'plain',
    compact: true,
  },
  {
    key: 'tarnwick-banner',
    brand: 'tarnwick',
    logo: 'top',
    accent: '#0b3d91',
    frame: 'rule',
    compact: false,
  },
  {
    key: 'quenda-classic',
    brand: 'quenda',
    logo: 'side',
    accent: '#0f9f6e',
    frame: 'plain',
    compact: false,
  },
  {
    key: 'quenda-minimal',
    brand: 'quenda',
    logo: 'none',
    accent: '#0f9f6e',
    frame: 'rule',
    compact: false,
  },
  {
    key: 'quenda-card',
    brand: 'quenda',
    logo: 'top',
    accent: '#12715a',
    frame: 'card',
    compact: false,
  },
];

export function layoutOf(key: string): Layout | undefined {
  return LAYOUTS.find((layout) => layout.key === key);
}

export const LOGO_CID: Record<Layout['brand'], string> = {
  tarnwick: 'logo-tarnwick@tarnwick.kr',
  quenda: 'logo-quenda@quenda.kr',
};

const LOGO_SVG: Record<Layout['brand'], string> = {
  tarnwick:
    '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48"><rect width="48" height="48" rx="10" fill="#1f6feb"/><path d="M12 14h24v5h-9.5v17h-5V19H12z" fill="#fff"/></svg>',
  quenda:
    '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48"><rect width="48" height="48" rx="24" fill="#0f9f6e"/><circle cx="24" cy="23" r="10" fill="none" stroke="#fff" stroke-width="4"/><path d="M28 28l7 7" stroke="#fff" stroke-width="4" stroke-linecap="round"/></svg>',
};

/** The logo as the preview shows it: a data address, which the preview frame's policy admits. */
export function logoDataAddress(brand: Layout['brand']): string {
  return `data:image/svg+xml;base64,${Buffer.from(LOGO_SVG[brand]).toString('base64')}`;
}

export function escapeHtml(text: string): string {
  return text
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

/** Only web addresses become links; "javascript:" and the like stay text. */
export function safeLink(address: string): string | null {
  try {
    const parsed = new URL(address);
    return parsed.protocol === 'https:' || parsed.protocol === 'http:' ? parsed.href : null;
  } catch {
    return null;
  }
}

/** Everything the renderer shows, already resolved from profile, overrides, policy and locale. */
export interface SignatureData {
  values: Partial<Record<(typeof DEFAULT_FIELD_ORDER)[number], string>>;
  social: SocialLink[];
  /** Keys in the order they are shown, hidden ones already left out. */
  order: readonly string[];
  linkStyle: 'url' | 'label';
  locale: 'ko' | 'en';
}

export interface Rendering {
  preview_html: string;
  html: string;
  plain: string;
}

const TEXT_STYLE = "font-family:'Segoe UI',Arial,sans-serif;font-size:13px;line-height:1.5";

function linkText(address: string, label: string, style: SignatureData['linkStyle']): string {
  return style === 'label' ? label : address.replace(/^https?:\/\//, '').replace(/\/$/, '');
}

function anchor(address: string, text: string, accent: string): string {
  const href = safeLink(address);
  if (!href) return escapeHtml(text);
  return `<a href="${escapeHtml(href)}" style="color:${accent};text-decoration:none">${escapeHtml(text)}</a>`;
}

interface Piece {
  key: string;
  html: string;
  plain: string;
}

function pieces(data: SignatureData, layout: Layout): Piece[] {
  const websiteLabel = data.locale === 'en' ? 'Website' : '웹사이트';
  const result: Piece[] = [];
  for (const key of data.order) {
    if (key === 'social_links') {
      if (data.social.length === 0) continue;
      result.push({
        key,
        html: data.social
          .map((link) =>
            anchor(link.url, linkText(link.url, link.label, data.linkStyle), layout.accent),
          )
          .join(' · '),
        plain: data.social.map((link) => `${link.label}: ${link.url}`).join(' · '),
      });
      continue;
    }
    const value = data.values[key as keyof SignatureData['values']];
    if (!value) continue;
    let html = escapeHtml(value);
    if (key === 'display_name') html = `<strong style="font-size:15px">${html}</strong>`;
    if (key === 'work_email') html = mailAnchor(value, layout.accent);
    if (key === 'website_url')
      html = anchor(value, linkText(value, websiteLabel, data.linkStyle), layout.accent);
    if (key === 'custom_tagline') html = `<em style="color:#555">${html}</em>`;
    result.push({ key, html, plain: value });
  }
  return result;
}

/** One layout, one set of values: the three forms of a rendered signature. */
export function renderSignature(layout: Layout, data: SignatureData): Rendering {
  const parts = pieces(data, layout);
  const text = layout.compact
    ? `<p style="margin:0;${TEXT_STYLE}">${parts.map((piece) => piece.html).join(' | ')}</p>`
    : parts.map((piece) => `<div style="${TEXT_STYLE}">${piece.html}</div>`).join('');
  const border =
    layout.frame === 'card'
      ? `border:1px solid #d0d7de;border-radius:8px;padding:12px;`
      : layout.frame === 'rule'
        ? `border-top:3px solid ${layout.accent};padding-top:8px;`
        : '';
  const build = (logoSrc: string) => {
    const logo = `<img src="${logoSrc}" width="48" height="48" alt="${escapeHtml(
      layout.brand === 'quenda' ? 'Quenda' : 'Tarnwick',
    )}" style="display:block;border:0">`;
    let body: string;
    if (layout.logo === 'side')
      body = `<table role="presentation" cellpadding="0" cellspacing="0" style="border-collapse:collapse"><tr><td style="padding:0 12px 0 0;vertical-align:top">${logo}</td><td style="vertical-align:top;border-left:2px solid ${layout.accent};padding-left:12px">${text}</td></tr></table>`;
    else if (layout.logo === 'top') body = `<div style="margin-bottom:8px">${logo}</div>${text}`;
    else body = text;
    return `<div class="tw-signature" data-layout="${layout.key}" style="color:#1f2328;${border}">${body}</div>`;
  };
  return {
    preview_html: build(logoDataAddress(layout.brand)),
    html: build(`cid:${LOGO_CID[layout.brand]}`),
    plain: ['-- ', ...parts.map((piece) => piece.plain)].join('\n'),
  };
}

/** A mail address becomes a "mailto:" link only when it is a plain address and nothing more. */
function mailAnchor(address: string, accent: string): string {
  if (!/^[^\s@<>"'&:]+@[^\s@<>"'&:]+$/.test(address)) return escapeHtml(address);
  return `<a href="mailto:${escapeHtml(address)}" style="color:${accent};text-decoration:none">${escapeHtml(address)}</a>`;
}
