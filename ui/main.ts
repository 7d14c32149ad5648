import 'element-plus/theme-chalk/base.css'
import { createApp } from 'vue'
import App from './App.vue'
import { registerDatabaseHooks } from './db'
import { installMessageModel } from './messaging/model'
import { installConversations } from './messaging/conversations'
import { installComposer } from './messaging/composer'
import { installHistory } from './messaging/history'
import { installNotifications } from './messaging/notifications'
import { installOrganization } from './social/organization'
import { installPush } from './push/connectSocket'
import { installContacts } from './social/contacts'
import { installGroups } from './social/groups'
import { isDesktopHost } from './shell/bridge'
import { shareWithOtherWindows } from './shell/otherWindows'
import { createAppRouter } from './shell/router'
import { bindSession } from './net/request'
import { reLogin } from './shell/session'
import { siteinfo, type SiteInfo } from './shell/siteinfo'
import { store, storeKey } from './shell/store'
import { installUpdates } from './shell/update'
import { Windows } from './shell/windows'

declare module 'vue' {
  interface ComponentCustomProperties {
    siteinfo: SiteInfo
  }
}

if (siteinfo.isConsole) console.log = () => {}

document.title = siteinfo.webName

bindSession({ token: () => store.getters.token, reLogin: () => void reLogin() })
registerDatabaseHooks()
installMessageModel()
installConversations()
installComposer()
installHistory()
installNotifications()
installContacts()
installGroups()
installOrganization()
installPush()
shareWithOtherWindows()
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
