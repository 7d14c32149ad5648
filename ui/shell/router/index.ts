import { createRouter, createWebHistory, type Router } from 'vue-router'
import { isDesktopHost } from '../bridge'
import { signInWindowRequested } from '../boot/early'
import { loadFeatures } from '../boot/features'
import { bindRouter } from '../navigation'
import { store } from '../store'
import { loginWin, showWin } from '../windows'
import { decide, readHandOff } from './guard'
import { routesLS } from './routes'

// The session's steps use the features' hooks: they run only once those are installed.
async function startSession(): Promise<void> {
  await loadFeatures()
  const { inited } = await import('../session')
  await inited()
}

export function createAppRouter(): Router {
  const router = createRouter({ history: createWebHistory(), routes: routesLS })
  const host = isDesktopHost()

  router.beforeEach(async (to) => {
    if (host) {
      let handOff
      try {
        handOff = readHandOff(to.query)
      } catch (e) {
        console.error('会话参数无效', e)
      }
      if (handOff) {
        store.commit('user/SET_ISLOGIN', handOff.isLogin)
        store.commit('user/SET_USER', handOff.user)
        store.commit('user/SET_TOKEN', handOff.token)
        void startSession().catch((e: unknown) => console.error('初始化失败', e))
        // Drop the session from the address so it neither lingers nor runs twice.
        return { path: to.path, query: handOff.rest, hash: to.hash, replace: true }
      }
    }

    const decision = decide(to, { host, signedIn: store.getters.isLogin })
    if (decision.redirect) return decision.redirect
    if (decision.routerCallback) {
      // Signed-in views fill the features' slots: they render only after the features are in.
      await loadFeatures()
      const { routerCallback } = await import('../session')
      void routerCallback(to)
    }
    if (decision.showWindow) showWin()
    // Asking again would close the sign-in window this page opened at its start and open another.
    if (decision.loginWindow && !signInWindowRequested()) loginWin()
    return true
  })

  bindRouter(router)
  return router
}
