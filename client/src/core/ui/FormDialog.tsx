import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';

/** "regular" is the shared dialog width; "narrow" suits a short confirmation. */
export type DialogWidth = 'regular' | 'narrow';

/**
 * The one modal of the client. Escape, a click on the overlay and the close button all ask to close
 * through onOpenChange(false); the caller decides, so a dialog with unsaved work can refuse.
 */
export function FormDialog({
  open,
  onOpenChange,
  title,
  closeLabel = '닫기',
  description = `${title} 입력 양식`,
  describeVisibly = false,
  width = 'regular',
  className,
  children,
}: {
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
}) {
  const classes = ['modal', width === 'narrow' && 'narrow', className].filter(Boolean).join(' ');
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay">
          <Dialog.Content className={classes}>
            <div className="panel-heading">
              <Dialog.Title>{title}</Dialog.Title>
              <Dialog.Close className="icon-button" aria-label={closeLabel}>
                <X size={18} aria-hidden="true" />
              </Dialog.Close>
            </div>
            <Dialog.Description className={describeVisibly ? 'modal-description' : 'sr-only'}>
              {description}
            </Dialog.Description>
            {children}
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
