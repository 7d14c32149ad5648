// The window's push connection and the page-level functions around it.
import { siteinfo } from '@/shell/siteinfo'
import { PushManager } from './PushManager'

export { PushManager } from './PushManager'
export type { PushCallbacks, PushManagerOptions, PushSocket, KeyValueStore } from './PushManager'
export type { PushMessage, PushReply, PushRequest } from './frame'

export const CIMPushManager = new PushManager({
  uri: siteinfo.zuno_host,
  appVersion: siteinfo.app_version,
})

/** Joins the call room `tag` on the push connection, or leaves it when no tag is given. */
export function sendBufferTag(tag?: string): void {
  if (tag) CIMPushManager.setTag(tag)
  else CIMPushManager.removeTag()
}

/** Stops the push connection for good (every sign-out path). */
export function stopConnect(): void {
  CIMPushManager.stop()
}
