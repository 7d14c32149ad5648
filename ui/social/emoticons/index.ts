// Built-in emoji, sticker packs and the sticker mall.
export { emoJSON, type EmojiGroup, type EmojiNode } from '@/messaging/model'
export { default as EmojiPanel } from './EmojiPanel.vue'
export { default as emojMail } from './emojMail.vue'
export { createMall, type Mall, type MallApi } from './mall'
export {
  emoticonItemNet,
  emoticonNet,
  insertEmoticonItem,
  mallPictureUrl,
  packIconUrl,
  stickerUrl,
  subscribeToemoticon,
  type EmoticonItem,
  type EmoticonPack,
  type StickerContent,
} from './packs'
