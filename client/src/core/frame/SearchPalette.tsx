import { FormDialog } from '../ui/FormDialog';

/** The palette's dialog and its open state; its search arrives with the search and notifications work. */
export function SearchPalette({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <FormDialog open={open} onOpenChange={(next) => !next && onClose()} title="통합 검색">
      {null}
    </FormDialog>
  );
}
