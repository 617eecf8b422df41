const BRAND = './brand/';
const CANDIDATES = [256, 512, 1024];

/**
 * Every place the symbol is shown: the class that sizes it and the largest width, in CSS pixels,
 * the style sheets give that class. `sizes` carries that width, so the browser decodes the smallest
 * candidate that is still sharp there rather than one made for the sign-in artwork.
 */
export const BRAND_PLACES = {
  mark: { className: 'brand-small', shownPx: 47 },
  windowFrame: { className: 'window-frame-art', shownPx: 24 },
  banner: { className: 'banner-symbol', shownPx: 112 },
  signInArtwork: { className: 'artwork-symbol', shownPx: 220 },
} as const;

export type BrandPlace = keyof typeof BRAND_PLACES;

/** The brand symbol as decoration: screen readers skip it, and it cannot be dragged out of the page. */
export function BrandArt({ place }: { place: BrandPlace }) {
  const { className, shownPx } = BRAND_PLACES[place];
  return (
    <img
      className={`brand-art ${className}`}
      src={`${BRAND}symbol-256.webp`}
      srcSet={CANDIDATES.map((w) => `${BRAND}symbol-${w}.webp ${w}w`).join(', ')}
      sizes={`${shownPx}px`}
      width={512}
      height={512}
      alt=""
      aria-hidden="true"
      draggable={false}
    />
  );
}

/** `decorative` where a link around it carries the name, so the wordmark is not read twice. */
export function BrandMark({
  compact = false,
  decorative = false,
}: {
  compact?: boolean;
  decorative?: boolean;
}) {
  return (
    <span className="brand-mark" aria-hidden={decorative || undefined}>
      <BrandArt place="mark" />
      {!compact && (
        <span className="brand-text">
          <span className="brand-wordmark">
            Tarnwick<span className="brand-hq">HQ</span>
          </span>
          <span className="brand-slogan">Ideas, people, one flow</span>
        </span>
      )}
    </span>
  );
}
