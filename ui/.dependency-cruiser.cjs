// Import rules of the UI (docs/ui-layers.md): no cycles, nothing points up the layers,
// and another feature is reached only through its index.ts.

// Bottom to top; a module may import its own layer and the layers below it.
const LAYERS = [
  {
    name: 'infrastructure',
    paths: [
      '^shell/(bus|storage|bridge|siteinfo|endpoints|feedback|loadingLayer|safeUrl|hooks|slots|navigation|dragRegion)\\.ts$',
      // Opening a window needs only the bridge: the boot entry opens the sign-in window with it.
      '^shell/windowRequests\\.ts$',
      '^shell/(cause|features)\\.ts$',
      '^shell/browserLayer\\.ts$',
      '^(env|vuex)\\.d\\.ts$',
      // The vocabulary imports nothing; every layer may read it.
      '^messaging/model/codes\\.ts$',
    ],
  },
  // The update check and its dialogs: the tray, the shell and the settings page use them.
  { name: 'updates', paths: ['^shell/update/'] },
  { name: 'net', paths: ['^net/', '^push/(actions|handlers|moment|dispatcher|checkCall|ingest)\\.ts$'] },
  { name: 'store', paths: ['^shell/store/', '^shell/windows\\.ts$'] },
  { name: 'db', paths: ['^db/'] },
  { name: 'model', paths: ['^messaging/model/'] },
  { name: 'outgoing', paths: ['^messaging/outgoing/'] },
  // Feature views in the order they use each other; each reaches the ones below through index.ts.
  { name: 'emoticons', paths: ['^social/emoticons/'] },
  { name: 'views', paths: ['^messaging/views/'] },
  { name: 'attachments', paths: ['^messaging/attachments/'] },
  { name: 'conversations', paths: ['^messaging/conversations/'] },
  { name: 'history', paths: ['^messaging/history/'] },
  { name: 'composer', paths: ['^messaging/composer/'] },
  { name: 'contacts', paths: ['^social/contacts/'] },
  { name: 'groups', paths: ['^social/groups/'] },
  { name: 'organization', paths: ['^social/organization/'] },
  // Official accounts: their list, profile and chat, on the conversation page and the forward picker.
  { name: 'officials', paths: ['^social/officials/'] },
  { name: 'moments', paths: ['^social/moments/'] },
  // Favorites: kept copies of messages, forwarded through the composer's picker.
  { name: 'favorites', paths: ['^social/favorites/'] },
  // Pop-ups, sounds, desktop notifications and the badge for what arrives; above the features they name.
  { name: 'notifications', paths: ['^messaging/notifications/'] },
  // Calls: the one-to-one and group call windows, their chat buttons, records and record pages.
  { name: 'calls', paths: ['^calls/'] },
  // The settings dialog: the own profile and the options other features read.
  { name: 'settings', paths: ['^social/settings/'] },
  {
    name: 'app',
    paths: [
      '^shell/(session|accountNotices|closeWindow|otherWindows)\\.ts$',
      '^shell/(router|signin|layout|views|boot)/',
      '^push/connectSocket\\.ts$',
      '^(App\\.vue|main\\.ts)$',
    ],
  },
]

const LAYERED = LAYERS.flatMap((layer) => layer.paths)
// Every module of these folders must sit in a layer, or the rules above would not see it.
const SOURCES = '^(?:(shell|net|push|db|messaging|social|calls)/|App\\.vue$|main\\.ts$)'

// Test helpers shared between features' tests.
const TEST_HELPERS = '\\.testing\\.ts$'
// Type-level tests: checked by vue-tsc, never run.
const TESTS = `(?:\\.test\\.ts$|\\.typecheck\\.ts$|${TEST_HELPERS})`

// Tests are composition roots like main.ts: they may wire layers together.
const upward = LAYERS.slice(0, -1).map((layer, i) => ({
  name: `layer-${layer.name}`,
  comment: `${layer.name} must not import a layer above it`,
  severity: 'error',
  from: { path: layer.paths, pathNot: TESTS },
  to: { path: LAYERS.slice(i + 1).flatMap((above) => above.paths), pathNot: LAYERS[0].paths },
}))

// A feature folder: messaging/<feature>, social/<feature>, db.
const FEATURE = '^(messaging/[^/]+|social/[^/]+|db)/'

module.exports = {
  forbidden: [
    {
      name: 'no-cycle',
      comment: 'files must not import each other in a circle',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    ...upward,
    {
      name: 'in-a-layer',
      comment: 'a new module needs its place in LAYERS (and in docs/ui-layers.md)',
      severity: 'error',
      from: { path: SOURCES, pathNot: [...LAYERED, TESTS] },
      to: {},
    },
    {
      name: 'into-a-layer',
      comment: 'a new module needs its place in LAYERS (and in docs/ui-layers.md)',
      severity: 'error',
      from: {},
      to: { path: SOURCES, pathNot: [...LAYERED, TESTS] },
    },
    {
      name: 'into-feature-from-another',
      comment: 'reach another feature through its index.ts',
      severity: 'error',
      from: { path: FEATURE, pathNot: TESTS },
      to: { path: '^(messaging/[^/]+|social/[^/]+|db)/.', pathNot: ['^$1/', `${FEATURE}index\\.ts$`, '^messaging/model/codes\\.ts$'] },
    },
    {
      name: 'into-feature-from-outside',
      comment: 'reach a feature through its index.ts',
      severity: 'error',
      from: { pathNot: [FEATURE, TESTS] },
      to: { path: `${FEATURE}.`, pathNot: [`${FEATURE}index\\.ts$`, '^messaging/model/codes\\.ts$'] },
    },
    {
      name: 'tests-into-other-features',
      comment: 'a test reaches into its own feature only; other features through index.ts or their test helpers',
      severity: 'error',
      from: { path: `${FEATURE}.*${TESTS}` },
      to: { path: `${FEATURE}.`, pathNot: ['^$1/', `${FEATURE}index\\.ts$`, TEST_HELPERS, '^messaging/model/codes\\.ts$'] },
    },
    {
      name: 'test-helpers-only-in-tests',
      comment: 'shipped code never imports a test helper',
      severity: 'error',
      from: { pathNot: TESTS },
      to: { path: TEST_HELPERS },
    },
    {
      name: 'vocabulary-is-a-leaf',
      comment: 'codes.ts is read by every layer, so it imports nothing',
      severity: 'error',
      from: { path: '^messaging/model/codes\\.ts$' },
      to: {},
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^(node_modules|dist|public|tools)/' },
    includeOnly: '^(?!node_modules/)',
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: {
      exportsFields: ['exports'],
      conditionNames: ['import', 'require', 'node', 'default', 'types'],
      extensions: ['.ts', '.js', '.vue', '.json', '.d.ts'],
    },
  },
}
