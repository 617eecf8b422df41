import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { LoadingNotice } from './core/ui/notices';
import './styles.css';

const root = document.getElementById('root');
if (!root) throw new Error('#root missing from the entry document');

createRoot(root).render(
  <StrictMode>
    <LoadingNotice />
  </StrictMode>,
);
