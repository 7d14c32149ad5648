// Moments ("朋友圈"): the timeline and users' pages, publishing, comments and praises, and their notices.
export { installMoments } from './install'
export const loadMomentsPage = () => import('./views/MomentsPage.vue')
