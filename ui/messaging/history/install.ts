// Wires the local search into the shell's top bar.
import { registerToolBarControl } from '@/shell/slots'
import SearchBox from './SearchBox.vue'

export function installHistory(): void {
  registerToolBarControl(SearchBox)
}
