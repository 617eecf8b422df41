import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';

import type { FormDialogProps } from './FormDialog';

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
