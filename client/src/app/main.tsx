import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
// Loaded first for its start-up check: inside the shell, an API origin that is not HTTPS stops the
// client here, before any screen exists.
import '../core/api/client';
import { AppRoot } from './App';
import { loadModalDialog } from '../core/ui/FormDialog';
import '../styles.css';

const root = document.getElementById('root');
if (!root) throw new Error('#root missing from the entry document');

createRoot(root).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);

// Fetched once the page has loaded, so the first dialog (Ctrl+K included) opens at once; if this
// fetch fails, opening a dialog fetches again.
window.addEventListener('load', () => loadModalDialog().catch(() => undefined), { once: true });
