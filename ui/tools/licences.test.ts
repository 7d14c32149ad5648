import { describe, expect, it } from 'vitest'
import { lockKeyOf, packagePathOf, shippedPackages } from './licences'

// Which packages a bundle ships, with the version and licence the lock file names.

describe('lockKeyOf', () => {
  it.each([
    ['node_modules/vue/dist/vue.esm.js', 'node_modules/vue'],
    ['node_modules/@vue/shared/dist/shared.js', 'node_modules/@vue/shared'],
    ['node_modules/a/node_modules/b/index.js', 'node_modules/a/node_modules/b'],
    ['node_modules/a/node_modules/@s/b/x.js', 'node_modules/a/node_modules/@s/b'],
    ['social/settings/AboutPage.vue', null],
    ['node_modules/@scope', null],
  ])('%s → %s', (path, key) => {
    expect(lockKeyOf(path)).toBe(key)
  })
})

describe('packagePathOf', () => {
  it.each([
    ['/work/main/ui/node_modules/vue/dist/vue.js', 'node_modules/vue/dist/vue.js'],
    ['/w/ui/node_modules/a/node_modules/b/i.js?commonjs-es-import', 'node_modules/a/node_modules/b/i.js'],
    ['/w/ui/shell/bridge.ts', null],
    ['\0vite/modulepreload-polyfill.js', null],
  ])('%s → %s', (id, path) => {
    expect(packagePathOf(id)).toBe(path)
  })
})

describe('shippedPackages', () => {
  const lock = JSON.stringify({
    packages: {
      '': { name: 'app' },
      'node_modules/qrcode': { version: '1.5.4', license: 'MIT' },
      'node_modules/@vue/shared': { version: '3.5.0', license: 'MIT' },
      'node_modules/a/node_modules/pngjs': { version: '5.0.0' },
      'node_modules/pngjs': { version: '7.0.0', license: 'MIT' },
      'node_modules/typescript': { version: '5.0.0', license: 'Apache-2.0', dev: true },
    },
  })

  it('lists each package the modules come from once, nested copies apart, nothing the bundle lacks', () => {
    const rows = shippedPackages(
      lock,
      [
        'node_modules/qrcode/lib/index.js',
        'node_modules/qrcode/lib/core/qrcode.js',
        'node_modules/@vue/shared/dist/shared.js',
        'node_modules/a/node_modules/pngjs/lib/png.js',
        'node_modules/pngjs/lib/png.js',
        'node_modules/unlocked/index.js',
        'main.ts',
      ],
      (key) => (key === 'node_modules/qrcode' ? 'The MIT License' : ''),
    )
    expect(rows).toEqual([
      { name: '@vue/shared', version: '3.5.0', licence: 'MIT', text: '' },
      { name: 'pngjs', version: '5.0.0', licence: '未注明', text: '' },
      { name: 'pngjs', version: '7.0.0', licence: 'MIT', text: '' },
      { name: 'qrcode', version: '1.5.4', licence: 'MIT', text: 'The MIT License' },
    ])
  })
})
