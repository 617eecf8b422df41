import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { brandPolicy, signatureContext, signatureTemplate } from '../testing/signatures';
import { blockImages, PREVIEW_POLICY, previewDocument } from './frameDocument';
import { pickerEntries } from './pickerEntries';
import { SignaturePreviewFrame } from './SignaturePreviewFrame';

describe('image blocking', () => {
  it.each([
    ['a remote address', '<img src="https://cdn.example/logo.png">', '<img src="data:,">'],
    ['a Content-ID reference', '<img src="cid:logo@tarnwick.kr">', '<img src="data:,">'],
    ['a data address', '<img src="data:image/png;base64,AA==">', '<img src="data:,">'],
    [
      'single quotes',
      "<img src='https://cdn.example/a.png'>",
      "<img src='https://cdn.example/a.png'>",
    ],
    [
      'two images',
      '<img src="a"><img alt="b" src="cid:b">',
      '<img src="data:,"><img alt="b" src="data:,">',
    ],
  ])('%s', (_, html, expected) => {
    expect(blockImages(html)).toBe(expected);
  });

  it('applies only when blocked, before the markup is placed', () => {
    const html = '<img src="cid:logo">';
    expect(previewDocument(html, { dark: false, mini: false, blocked: true })).toContain(
      '<body><img src="data:,"></body>',
    );
    expect(previewDocument(html, { dark: false, mini: false, blocked: false })).toContain(
      '<body><img src="cid:logo"></body>',
    );
  });
});

describe('the preview document', () => {
  it('carries the exact policy, the language, and the sizes of its modes', () => {
    const plain = previewDocument('<p>서명</p>', { dark: false, mini: false, blocked: false });
    expect(plain).toMatch(/^<!doctype html><html lang="ko"><head><meta charset="utf-8">/);
    expect(plain).toContain('<meta name="viewport" content="width=device-width">');
    expect(plain).toContain(
      `<meta http-equiv="Content-Security-Policy" content="${PREVIEW_POLICY}">`,
    );
    expect(PREVIEW_POLICY).toBe(
      "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'",
    );
    expect(plain).toContain('padding:16px;background:#fff');
    const darkMini = previewDocument('<p>서명</p>', { dark: true, mini: true, blocked: false });
    expect(darkMini).toContain('padding:8px;background:#18181b');
  });

  it('shows "서명 없음" for an empty signature', () => {
    expect(previewDocument('', { dark: false, mini: false, blocked: false })).toMatch(
      /<body><p style="[^"]*font-size:14px;color:#777[^"]*">서명 없음<\/p><\/body>/,
    );
  });

  it('puts the document in a frame with no sandbox permission and no referrer', () => {
    const { container, rerender } = render(<SignaturePreviewFrame html="<b>x</b>" />);
    const frame = container.querySelector('iframe');
    expect(frame).toHaveAttribute('sandbox', '');
    expect(frame).toHaveAttribute('referrerpolicy', 'no-referrer');
    expect(frame).toHaveAttribute('title', '서명 미리보기');
    expect(frame).toHaveAttribute('tabindex', '0');
    expect(frame?.getAttribute('srcdoc')).toContain('<b>x</b>');
    expect(container.firstElementChild).toHaveClass('signature-preview');

    rerender(<SignaturePreviewFrame html="" mini mobile title="샘플" />);
    expect(container.querySelector('iframe')).toHaveAttribute('tabindex', '-1');
    expect(container.firstElementChild).toHaveClass('signature-preview', 'mini', 'mobile');
  });
});

describe('the picker entries', () => {
  const templates = [
    signatureTemplate('t-1', { name: '기본' }),
    signatureTemplate('t-2', { name: '한 줄' }),
    signatureTemplate('t-draft', { published: false }),
    signatureTemplate('t-old', { retired: true }),
    signatureTemplate('q-1', { brand_id: 'quenda', name: 'Quenda 기본' }),
  ];
  const variants = [
    { id: 'v1', identity_id: 'mbx-t', name: '나의 서명' },
    { id: 'v2', identity_id: 'mbx-q', name: '다른 계정' },
  ];
  const labels = (policy: Partial<Parameters<typeof brandPolicy>[0]>, identity = 'mbx-t') =>
    pickerEntries(
      signatureContext({ policies: [brandPolicy(policy)], variants }),
      templates,
      identity,
    ).map((entry) => `${entry.value}=${entry.label}`);

  it.each([
    [
      'an open policy offers every published, live template of the brand, the copies and none',
      {},
      [
        'default=기본 서명',
        't-1=기본',
        't-2=한 줄',
        'variant:v1=나의 서명 · 개인 복제',
        'none=없음',
      ],
    ],
    [
      'a forced, required policy offers the default and the forced template only',
      { required: true, forced_template_id: 't-2' },
      ['default=기본 서명 · 조직 필수', 't-2=한 줄'],
    ],
    [
      'an allowed list narrows the templates',
      { allowed_template_ids: ['t-2', 'q-1'] },
      ['default=기본 서명', 't-2=한 줄', 'variant:v1=나의 서명 · 개인 복제', 'none=없음'],
    ],
    [
      'a required signature drops "none" but keeps the copies',
      { required: true },
      [
        'default=기본 서명 · 조직 필수',
        't-1=기본',
        't-2=한 줄',
        'variant:v1=나의 서명 · 개인 복제',
      ],
    ],
  ])('%s', (_, policy, expected) => {
    expect(labels(policy)).toEqual(expected);
  });

  it('an identity the context lacks has no brand: the default and none remain', () => {
    expect(labels({}, 'mbx-unknown')).toEqual(['default=기본 서명', 'none=없음']);
  });
});
