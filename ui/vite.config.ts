import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath } from 'node:url'
import { readFileSync } from 'node:fs'
import type { Plugin } from 'vite'
import { licenceFileText, packagePathOf, shippedPackages } from './tools/licences'

// Tests and their helpers (`*.testing.ts`) never ship: the build stops when the app reaches one.
const keepTestsOut: Plugin = {
  name: 'keep-tests-out',
  apply: 'build',
  load(id) {
    if (/\.test(ing)?\.ts$/.test(id.split('?')[0])) this.error(`test code reached the app bundle: ${id}`)
  },
}

const root = fileURLToPath(new URL('.', import.meta.url))

// The about page lists the packages this very bundle holds, with the licences the lock file names.
const shippedLicences: Plugin = {
  name: 'shipped-licences',
  apply: 'build',
  generateBundle(_, bundle) {
    const paths = Object.values(bundle)
      .flatMap((file) => (file.type === 'chunk' ? file.moduleIds : []))
      .map(packagePathOf)
      .filter((path): path is string => path !== null)
    const rows = shippedPackages(readFileSync(`${root}package-lock.json`, 'utf8'), paths, licenceFileText(root))
    this.emitFile({ type: 'asset', fileName: 'licences.json', source: JSON.stringify(rows) })
  },
}

export default defineConfig({
  plugins: [vue(), keepTestsOut, shippedLicences],
  resolve: {
    alias: { '@': root },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
    // Lists each entry's static imports; the start-up bench sums what the first script needs.
    manifest: true,
    // The framework changes less often than the app: keep it in its own file. Everything else
    // splits by route, so the sign-in window loads only what its form uses.
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [{ name: 'vue', test: /node_modules[\\/](@vue|vue|vue-router|vuex)[\\/]/ }],
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    // Cold imports of the UI kit can be slow on a busy machine.
    testTimeout: 15_000,
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    // Element Plus style entries import CSS from JS; let Vite handle those.
    server: { deps: { inline: [/element-plus\/es\/components\/[^/]+\/style/] } },
  },
})
