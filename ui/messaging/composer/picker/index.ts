// The people picker: users (and groups when forwarding) in letter groups.
export { default as UserList } from './UserList.vue'
export type { PickedItem, PickedType } from './candidates'
export { getWordsCode, initialLetter } from './pinyin'
export { groupByLetter, type LetterGroup } from './letterGroups'
