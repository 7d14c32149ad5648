// vuex 4.1's package "exports" hide its bundled typings from bundler resolution.
declare module 'vuex' {
  export * from 'vuex/types/index.d.ts'
}
