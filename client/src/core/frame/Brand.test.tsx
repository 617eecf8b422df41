import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { BRAND_PLACES, BrandArt, type BrandPlace } from './Brand';

// Every style sheet of the client, read as files: the test runner leaves CSS imports empty.
const SRC = join(import.meta.dirname, '..', '..');
const styleSheets = readdirSync(SRC, { recursive: true, encoding: 'utf8' })
  .filter((file) => file.endsWith('.css'))
  .map((file) => readFileSync(join(SRC, file), 'utf8'));

/** The largest width or height any rule of any style sheet gives elements of `className`. */
function largestStyledSize(className: string): number {
  const sizes: number[] = [];
  const selector = new RegExp(`\\.${className}(?![\\w-])`);
  for (const css of styleSheets) {
    for (const [, selectors = '', body = ''] of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
      if (!selector.test(selectors)) continue;
      for (const [, px] of body.matchAll(/(?:^|[;\s])(?:width|height):\s*(\d+(?:\.\d+)?)px/g)) {
        sizes.push(Number(px));
      }
    }
  }
  return Math.max(...sizes);
}

/** What a browser picks from `w` descriptors: the narrowest candidate still sharp at `dpr`. */
function chosenWidth(img: HTMLImageElement, dpr: number): number {
  const shown = Number(/^(\d+)px$/.exec(img.sizes)?.[1]);
  const widths = img.srcset.split(',').map((c) => Number(/ (\d+)w$/.exec(c.trim())?.[1]));
  return Math.min(...widths.filter((w) => w >= shown * dpr));
}

describe('BrandArt', () => {
  const places = Object.keys(BRAND_PLACES) as BrandPlace[];

  it.each(places)('%s: sizes states the largest size the style sheets show it at', (place) => {
    const { className, shownPx } = BRAND_PLACES[place];
    expect(largestStyledSize(className)).toBe(shownPx);
    const { container } = render(<BrandArt place={place} />);
    const img = container.querySelector('img');
    expect(img?.className).toBe(`brand-art ${className}`);
    expect(img?.sizes).toBe(`${shownPx}px`);
  });

  it.each([
    ['mark', 256, 256],
    ['windowFrame', 256, 256],
    ['banner', 256, 256],
    ['signInArtwork', 256, 512],
  ] as const)('%s decodes the %i px image at 1x and the %i px one at 2x', (place, at1x, at2x) => {
    const { container } = render(<BrandArt place={place} />);
    const img = container.querySelector('img');
    if (!img) throw new Error('no image');
    expect([chosenWidth(img, 1), chosenWidth(img, 2)]).toEqual([at1x, at2x]);
  });
});
