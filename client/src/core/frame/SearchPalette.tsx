import { useState } from 'react';
import { useNavigate } from 'react-router';
import type { ItemList } from '@tarnwick/contract/lists';
import type { SearchItem } from '@tarnwick/contract/search';
import { pathQuery, useSession } from '../api/client';
import { useRead } from '../api/read';
import { Field } from '../ui/blocks';
import { FormDialog } from '../ui/FormDialog';
import { ErrorNotice } from '../ui/notices';
import { matchingMenuItems, resultPath, searchesServer, searchPath } from './searchTargets';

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

function Results({ text, onPick }: { text: string; onPick: (path: string) => void }) {
  const { user } = useSession();
  const menu = matchingMenuItems(user, text);
  // Each distinct text is its own cache entry: going back to an earlier text shows its answer at once.
  const found = useRead(pathQuery<ItemList<SearchItem>>(searchPath(text), searchesServer(text)));
  const items = searchesServer(text) && Array.isArray(found.data?.items) ? found.data.items : [];
  return (
    <div className="search-results" role="group" aria-label="검색 결과">
      {/* The menu entries still help; the server's part says it failed rather than finding nothing. */}
      {searchesServer(text) && found.isError && (
        <ErrorNotice error={found.error} retry={() => void found.refetch()} />
      )}
      {menu.map((entry) => (
        <button
          key={entry.path}
          type="button"
          className="search-result"
          onClick={() => onPick(entry.path)}
        >
          <span className="search-result-label">{entry.label}</span>{' '}
          <span className="search-result-hint">메뉴로 이동</span>
        </button>
      ))}
      {items.map((item) => (
        <button
          key={`${item.type}-${item.id}`}
          type="button"
          className="search-result"
          onClick={() => onPick(resultPath(item.type))}
        >
          <small className="search-result-type">{item.type}</small>{' '}
          <span className="search-result-label">{item.label}</span>
        </button>
      ))}
    </div>
  );
}

/**
 * Menu entries and the server's tasks, mail and chat in one list. The text stays while the frame
 * lives, so reopening the palette shows the last search; the frame gives each member their own.
 */
export function SearchPalette({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [text, setText] = useState('');
  const navigate = useNavigate();
  const pick = (path: string) => {
    void navigate(path);
    onClose();
  };
  return (
    <FormDialog
      open={open}
      onOpenChange={(next) => !next && onClose()}
      title="통합 검색"
      description="메뉴, 업무, 메일과 대화를 한곳에서 찾습니다."
      className="search-palette"
    >
      <Field label="메뉴·업무·메일·대화 검색">
        {(id) => (
          <input
            id={id}
            type="search"
            autoFocus
            autoComplete="off"
            placeholder="무엇을 찾으시나요?"
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
        )}
      </Field>
      <Results text={text} onPick={pick} />
    </FormDialog>
  );
}
