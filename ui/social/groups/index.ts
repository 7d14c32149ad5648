// Groups: creating them, their members and owner, their pages, and the events that keep them in step.
export { installGroups } from './install'
export { loadGroupInfo } from './views'
export { memberName } from './memberGrid'
