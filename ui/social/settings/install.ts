// Puts the settings dialog in the side menu's place for it, the presence menu and (in the host) the
// always-on-top button in the title tool bar.
import { isDesktopHost } from '@/shell/bridge'
import { registerToolBarControl, slots } from '@/shell/slots'
import PinButton from './PinButton.vue'
import PresenceMenu from './PresenceMenu.vue'
import SettingPage from './SettingPage.vue'

export function installSettings(): () => void {
  slots.settingsDialog = SettingPage
  registerToolBarControl(PresenceMenu)
  // Only the host's windows can stay on top.
  if (isDesktopHost()) registerToolBarControl(PinButton)
  return () => {
    slots.settingsDialog = null
    slots.toolBarControls = slots.toolBarControls.filter((c) => c !== PresenceMenu && c !== PinButton)
  }
}
