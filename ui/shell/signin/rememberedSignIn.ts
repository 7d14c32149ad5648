// What "记住账号密码" does around a sign-in and a sign-out: a token the service
// issued for this device takes the place of the password on this device.
import { issueDeviceToken, revokeDeviceToken } from '@/net/api/deviceTokens'
import { storedDeviceId } from '@/net/push/device'
import { dropRememberedToken, forgetRemembered, readRemembered, writeRemembered } from './remember'

export interface RememberChoice {
  telephone: string
  remember: boolean
  /** The device token this sign-in used, when it used one. */
  usedToken: string | null
}

/** Runs once the service accepted the sign-in (its session token is set). */
export async function settleRemembered({ telephone, remember, usedToken }: RememberChoice): Promise<void> {
  if (!remember) {
    const previous = usedToken ?? readRemembered()?.deviceToken
    forgetRemembered()
    if (previous) await revokeDeviceToken(storedDeviceId())
    return
  }
  if (usedToken) {
    writeRemembered({ telephone, deviceToken: usedToken })
    return
  }
  // The telephone stays remembered even when no token can be had.
  writeRemembered({ telephone })
  const answer = await issueDeviceToken(storedDeviceId())
  if (answer.code !== 200 || !answer.data?.deviceToken) throw new Error(`设备凭证未签发：${answer.message ?? answer.code}`)
  writeRemembered({ telephone, deviceToken: answer.data.deviceToken })
}

/**
 * An explicit sign-out: this device's token is given up. `revoke` asks the
 * service to revoke it (the menu's sign-out request already does).
 */
export async function giveUpDeviceToken(revoke: boolean): Promise<void> {
  const held = readRemembered()?.deviceToken
  dropRememberedToken()
  if (revoke && held) await revokeDeviceToken(storedDeviceId())
}
