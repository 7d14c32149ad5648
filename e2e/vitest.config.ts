import { defineConfig } from 'vitest/config'

// Each file starts its own service and browser; run them one at a time on
// the shared two cores.
export default defineConfig({
  test: {
    include: ['tests/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
})
