import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// Relative asset paths let the same dist/ be served by the shell's own scheme and by a web server.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: { outDir: '../dist', emptyOutDir: true },
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test-setup.ts'],
  },
});
