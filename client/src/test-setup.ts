import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { loadModalDialog } from './core/ui/FormDialog';

// Vitest runs without globals here, so Testing Library cannot unmount on its own between tests.
afterEach(cleanup);

// In the application the dialog chunk arrives after the first paint; tests start with it there.
await loadModalDialog();
