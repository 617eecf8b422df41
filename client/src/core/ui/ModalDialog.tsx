import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useState } from 'react';

import type { FormDialogProps } from './dialogProps';

/** The dialog box itself, on the modal primitive; reached only through FormDialog. */
export default function ModalDialog({
  open,
  onOpenChange,
  title,
  closeLabel = '닫기',
  description = `${title} 입력 양식`,
  describeVisibly = false,
  width = 'regular',
  className,
  children,
}: FormDialogProps) {
  const classes = ['modal', width === 'narrow' && 'narrow', className].filter(Boolean).join(' ');
  // Dialogs open from plain buttons, not from a trigger of the primitive, so the primitive has no
  // control to give the focus back to; the one focused when the dialog first drew gets it back.
  const [opener] = useState(() =>
    document.activeElement instanceof HTMLElement ? document.activeElement : null,
  );
  const returnFocus = (event: Event) => {
    if (!opener?.isConnected) return;
    event.preventDefault();
    opener.focus();
  };
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay">
          <Dialog.Content className={classes} onCloseAutoFocus={returnFocus}>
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
