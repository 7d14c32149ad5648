// The one-to-one chat's settings drawer.
export { default as UserSet } from './UserSet.vue'
