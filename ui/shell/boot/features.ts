// Loads the features (database, push, messaging, contacts, …) once a window needs them: a page that
// shows only the sign-in form never does. In the desktop host the call engine is asked meanwhile:
// whether calls are offered depends on its answer.

let loading: Promise<void> | null = null

const callEngine = () => import('@/calls/native').then(({ installNativeRtc }) => installNativeRtc())

/** Installs every feature once; later calls wait for the same installation. A failed load is tried again. */
export function loadFeatures(): Promise<void> {
  loading ??= Promise.all([import('./installFeatures'), callEngine()]).then(
    ([{ installFeatures }]) => installFeatures(),
    (e: unknown) => {
      loading = null
      throw new Error('功能模块加载失败', { cause: e })
    },
  )
  return loading
}
