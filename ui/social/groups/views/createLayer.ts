// The one group-creation picker of the window, opened by the address book and the chat settings.
import { shallowReactive } from 'vue'

export const createLayer = shallowReactive({
  /** Changes with every opening, so the picker starts afresh. */
  opening: 0,
  open: false,
  preselected: [] as readonly number[],
})

export function openCreateLayer(preselected: readonly number[]): void {
  createLayer.preselected = [...preselected]
  createLayer.opening++
  createLayer.open = true
}

export function closeCreateLayer(): void {
  createLayer.open = false
}
