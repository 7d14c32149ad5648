// Puts the settings dialog in the side menu's place for it.
import { slots } from '@/shell/slots'
import SettingPage from './SettingPage.vue'

export function installSettings(): () => void {
  slots.settingsDialog = SettingPage
  return () => {
    slots.settingsDialog = null
  }
}
