import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { loadModalDialog } from './core/ui/FormDialog';

// Vitest runs without globals here, so Testing Library cannot unmount on its own between tests.
afterEach(cleanup);

// A screen's chunk is transformed on its first import, which takes seconds on a loaded 2-core
// machine; the default one-second wait of findBy… would fail a test that is only slow.
configure({ asyncUtilTimeout: 10_000 });

// In the application the dialog chunk arrives after the first paint; tests start with it there.
await loadModalDialog();
