// The accounts pages, loaded when first shown; the side list with the feature.
export { default as MicroList } from './MicroList.vue'
export const loadMicroHome = () => import('./MicroHome.vue')
export const loadMicroInfo = () => import('./MicroInfo.vue')
export const loadMicroChat = () => import('./MicroChat.vue')
