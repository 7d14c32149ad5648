// Puts the settings dialog in the side menu's place for it and the presence menu in the title tool bar.
import { registerToolBarControl, slots } from '@/shell/slots'
import PresenceMenu from './PresenceMenu.vue'
import SettingPage from './SettingPage.vue'

export function installSettings(): () => void {
  slots.settingsDialog = SettingPage
  registerToolBarControl(PresenceMenu)
  return () => {
    slots.settingsDialog = null
    slots.toolBarControls = slots.toolBarControls.filter((c) => c !== PresenceMenu)
  }
}
