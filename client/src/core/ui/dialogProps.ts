import type { ReactNode } from 'react';

// Apart from both the loader and the dialog box, so that the chunk it loads does not import it back.
/** "regular" is the shared dialog width; "narrow" suits a short confirmation. */
export type DialogWidth = 'regular' | 'narrow';

export interface FormDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  closeLabel?: string;
  /** Read to assistive technology; shown under the title only with describeVisibly. */
  description?: string;
  describeVisibly?: boolean;
  width?: DialogWidth;
  /** Extra classes of the dialog box, for a screen's own styling of its content. */
  className?: string;
  children?: ReactNode;
}
