// One self-contained zef.html: the page's script, its worker (with the WebAssembly module
// embedded) and its styles inline, so that it works opened from disk without a server.
import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

export default defineConfig({
  base: './',
  // The bundled sample project is a data file (Shift_JIS), embedded as bytes.
  assetsInclude: ['**/*.DAT'],
  plugins: [viteSingleFile({ removeViteModuleLoader: true })],
  // A classic worker: a module worker from a blob URL is refused in a page opened from disk
  // (its origin is opaque), a classic one is not.
  worker: { format: 'iife' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: () => true,
    chunkSizeWarningLimit: 100000,
    rollupOptions: { input: 'zef.html' },
  },
});
