// The application shell of every window: store, router, window events, the update check and the
// session of requests. Features come later, through `loadFeatures`.
import 'element-plus/theme-chalk/base.css'
import { createApp } from 'vue'
import App from '@/App.vue'
import { bindSession } from '@/net/request'
import { isDesktopHost } from '../bridge'
import { registerHookLoader } from '../hooks'
import { createAppRouter } from '../router'
import { siteinfo, type SiteInfo } from '../siteinfo'
import { store, storeKey } from '../store'
import { installUpdates } from '../update'
import { Windows } from '../windows'
import { loadFeatures } from './features'

declare module 'vue' {
  interface ComponentCustomProperties {
    siteinfo: SiteInfo
  }
}

function reLogin(): void {
  import('../session').then((session) => session.reLogin()).catch((e: unknown) => console.error('重新登录失败', e))
}

export function mountApp(): void {
  if (siteinfo.isConsole) console.log = () => {}
  document.title = siteinfo.webName

  bindSession({ token: () => store.getters.token, reLogin })
  registerHookLoader(loadFeatures)
  installUpdates()

  if (isDesktopHost()) {
    Windows.listen().catch((e: unknown) => console.error('窗口事件监听失败', e))
  }

  const app = createApp(App)
  app.config.globalProperties.siteinfo = siteinfo
  app.provide('siteinfo', siteinfo)
  app.use(store, storeKey)
  app.use(createAppRouter())
  app.mount('#app')
}
