export { installOfficials } from './install'
export { applyProfile, findOfficial, findOfficials } from './accounts'
export { loadMicroChat, loadMicroHome, loadMicroInfo } from './views'
