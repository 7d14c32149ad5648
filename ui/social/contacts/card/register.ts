// The card's place over every page, and the opener that avatars elsewhere call.
import { setUserCardOpener } from '@/messaging/views'
import { registerOverlay } from '@/shell/slots'
import CardLayer from './CardLayer.vue'
import { closeCard, openCard } from './cardLayer'

export function registerUserCard(): () => void {
  const removeLayer = registerOverlay(CardLayer)
  setUserCardOpener((request) => void openCard(request).catch((e: unknown) => console.error('名片打开失败', e)))
  return () => {
    setUserCardOpener(null)
    closeCard()
    removeLayer()
  }
}
