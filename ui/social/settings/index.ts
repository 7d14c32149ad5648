// The own profile, the client's options, the account QR code and the version: the settings dialog.
export { installSettings } from './install'
