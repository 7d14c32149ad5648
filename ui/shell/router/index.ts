import { createRouter, createWebHistory, type Router } from 'vue-router'
import { isDesktopHost } from '../bridge'
import { bindRouter } from '../navigation'
import { inited, routerCallback } from '../session'
import { store } from '../store'
import { loginWin, showWin } from '../windows'
import { decide, readHandOff } from './guard'
import { routesLS } from './routes'

export function createAppRouter(): Router {
  const router = createRouter({ history: createWebHistory(), routes: routesLS })
  const host = isDesktopHost()

  router.beforeEach((to) => {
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
        void inited().catch((e: unknown) => console.error('初始化失败', e))
        // Drop the session from the address so it neither lingers nor runs twice.
        return { path: to.path, query: handOff.rest, hash: to.hash, replace: true }
      }
    }

    const decision = decide(to, { host, signedIn: store.getters.isLogin })
    if (decision.redirect) return decision.redirect
    if (decision.routerCallback) void routerCallback(to)
    if (decision.showWindow) showWin()
    if (decision.loginWindow) loginWin()
    return true
  })

  bindRouter(router)
  return router
}
