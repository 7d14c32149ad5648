// The chat page's composer and message menu: editor, emoji and stickers, sending, resending and the actions on a message.
import { registerComposer, registerMessageMenu } from '@/messaging/conversations'
import Composer from './Composer.vue'
import MessageContextMenu from './MessageContextMenu.vue'

export { default as Composer } from './Composer.vue'
export { default as Editor } from './Editor.vue'
export { htmlToContent, isEditorEmpty } from './editorText'
export { forwardRecord } from './forward'
export { groupByLetter, initialLetter, UserList, type LetterGroup, type PickedItem } from './picker'

export function installComposer(): void {
  registerComposer(Composer)
  registerMessageMenu(MessageContextMenu)
}
