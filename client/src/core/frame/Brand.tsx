const BRAND = './brand/';

/** The brand symbol as decoration: screen readers skip it, and it cannot be dragged out of the page. */
export function BrandArt({ className }: { className?: string }) {
  return (
    <img
      className={className ? `brand-art ${className}` : 'brand-art'}
      src={`${BRAND}symbol-256.webp`}
      srcSet={`${BRAND}symbol-256.webp 256w, ${BRAND}symbol-512.webp 512w, ${BRAND}symbol-1024.webp 1024w`}
      sizes="(max-width: 900px) 180px, 280px"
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
      <BrandArt className="brand-small" />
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
