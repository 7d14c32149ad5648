// The chat page's composer: editor, emoji and stickers, sending and resending.
import { registerComposer } from '@/messaging/conversations'
import Composer from './Composer.vue'

export { default as Composer } from './Composer.vue'
export { default as Editor } from './Editor.vue'
export { htmlToContent, isEditorEmpty } from './editorText'

export function installComposer(): void {
  registerComposer(Composer)
}
