// Which features have landed. A control of a feature that has not is hidden, never shown empty;
// the change that brings a feature switches it on here.
export const LANDED = Object.freeze({
  contacts: true,
  groups: true,
  organization: true,
  calls: false,
  tray: false,
  sounds: false,
  notifications: false,
  updates: false,
  moments: false,
  officialAccounts: false,
  favorites: false,
  // Profile, settings, skins and "关于".
  settings: false,
  screenshots: false,
  browser: false,
})

export type Feature = keyof typeof LANDED

export type Landed = (feature: Feature) => boolean

export const landed: Landed = (feature) => LANDED[feature]
