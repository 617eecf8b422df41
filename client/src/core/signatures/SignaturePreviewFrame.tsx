import { previewDocument } from './frameDocument';
import './signatures.css';

/**
 * The one place where HTML from the server is shown (signatures, HTML mail): an inline document in
 * a frame with every sandbox permission withheld, so its scripts never run, its forms never send,
 * it reaches neither this page nor its storage, and its own policy loads no remote image.
 */
export function SignaturePreviewFrame({
  html,
  dark = false,
  mobile = false,
  blocked = false,
  mini = false,
  title = '서명 미리보기',
}: {
  html: string;
  dark?: boolean;
  mobile?: boolean;
  blocked?: boolean;
  mini?: boolean;
  title?: string;
}) {
  const classes = ['signature-preview', mobile && 'mobile', mini && 'mini', dark && 'dark']
    .filter(Boolean)
    .join(' ');
  return (
    <div className={classes}>
      <iframe
        title={title}
        srcDoc={previewDocument(html, { dark, mini, blocked })}
        sandbox=""
        referrerPolicy="no-referrer"
        tabIndex={mini ? -1 : 0}
      />
    </div>
  );
}
