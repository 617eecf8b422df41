import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';

/**
 * The same modal frame as FormDialog, but the update dialogs need their own close label, description
 * and class, which FormDialog fixes. Closing goes through onOpenChange(false) so a caller can refuse.
 */
export function UpdateModal({
  open,
  onOpenChange,
  title,
  closeLabel,
  description,
  describeVisibly = false,
  className = 'modal',
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  closeLabel: string;
  description: string;
  describeVisibly?: boolean;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay">
          <Dialog.Content className={className}>
            <div className="panel-heading">
              <Dialog.Title>{title}</Dialog.Title>
              <Dialog.Close className="icon-button" aria-label={closeLabel}>
                <X size={18} aria-hidden="true" />
              </Dialog.Close>
            </div>
            <Dialog.Description className={describeVisibly ? undefined : 'sr-only'}>
              {description}
            </Dialog.Description>
            {children}
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
