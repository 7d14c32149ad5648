export { installOfficials } from './install'
export { applyProfile, findOfficial } from './accounts'
