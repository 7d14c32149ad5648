// The groups' views: the group page, the chat settings drawer and the creation picker.
export { default as CreateGroupLayer } from './CreateGroupLayer.vue'
export { default as GroupSet } from './GroupSet.vue'
export { openCreateLayer } from './createLayer'

/** The group page, loaded when first shown. */
export const loadGroupInfo = () => import('./GroupInfo.vue')
