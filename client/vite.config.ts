import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const CHART_MODULE = '/src/operations/finance/RevenueFlowChart.tsx';

/**
 * The entry document names the chart chunk as a module preload: it is fetched and compiled while
 * the page is idle but evaluated only when the finance screen imports it, so the charts cost the
 * entry script nothing and the finance screen does not wait for them.
 */
function preloadChartChunk(): Plugin {
  return {
    name: 'tarnwick-preload-chart-chunk',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle }) {
        const chunk = Object.values(bundle ?? {}).find(
          (output) => output.type === 'chunk' && output.facadeModuleId?.endsWith(CHART_MODULE),
        );
        if (!chunk) throw new Error(`no chunk for ${CHART_MODULE}`);
        return [
          {
            tag: 'link',
            attrs: { rel: 'modulepreload', crossorigin: true, href: `./${chunk.fileName}` },
            injectTo: 'head',
          },
        ];
      },
    },
  };
}

// Relative asset paths let the same dist/ be served by the shell's own scheme and by a web server.
export default defineConfig({
  base: './',
  plugins: [react(), preloadChartChunk()],
  build: { outDir: '../dist', emptyOutDir: true },
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test-setup.ts'],
  },
});
