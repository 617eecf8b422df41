import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';

const root = document.getElementById('root');
if (!root) throw new Error('#root missing from the entry document');

createRoot(root).render(
  <StrictMode>
    <div className="loading-notice" role="status">
      불러오는 중…
    </div>
  </StrictMode>,
);
