import { useEffect } from 'react';
import { chunkLoader } from './chunkLoader';
import type { FormDialogProps } from './dialogProps';

export type { DialogWidth, FormDialogProps } from './dialogProps';

// The modal primitive is a chunk of its own: the sign-in screen and the frame show no dialog until
// someone asks for one, so the entry script need not carry it.
const modalChunk = chunkLoader(() => import('./ModalDialog'));

/** Fetches the dialog chunk once; a failed fetch is tried again at the next opening. */
export const loadModalDialog = () => modalChunk.load();

/**
 * The one modal of the client. Escape, a click on the overlay and the close button all ask to close
 * through onOpenChange(false); the caller decides, so a dialog with unsaved work can refuse.
 */
export function FormDialog(props: FormDialogProps) {
  const loaded = modalChunk.useLoaded();
  const { open, onOpenChange } = props;
  useEffect(() => {
    // A chunk that could not be fetched leaves the dialog closed, so that opening it again retries.
    if (open && !loaded) loadModalDialog().catch(() => onOpenChange(false));
  }, [open, loaded, onOpenChange]);
  if (!open || !loaded) return null;
  return <loaded.default {...props} />;
}
