import { useState } from 'react';
import { FormDialog } from '../ui/FormDialog';

/**
 * The palette's open state, closed again whenever the signed-in user changes: a palette toggled on
 * the sign-in screen, or left open by a session that ended, never greets the next user.
 */
export function usePaletteOpen(userId: number | null) {
  const [open, setOpen] = useState(false);
  const [openFor, setOpenFor] = useState(userId);
  if (openFor !== userId) {
    setOpenFor(userId);
    setOpen(false);
  }
  return [open, setOpen] as const;
}

/** The palette's dialog and its open state; its search arrives with the search and notifications work. */
export function SearchPalette({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <FormDialog open={open} onOpenChange={(next) => !next && onClose()} title="통합 검색">
      {null}
    </FormDialog>
  );
}
