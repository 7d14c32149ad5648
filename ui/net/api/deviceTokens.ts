// Remembered sign-in on this device: a token the service issues per device,
// used in place of the password and revoked by sign-out or takeover.
import { withCountryCode } from '../md5'
import { request } from '../request'
import type { ApiResponse, UserRecord } from '../types'

/** Answers like "/user/login": `token` is a new session token. */
export const loginWithDeviceToken = (telephone: string, deviceId: string, deviceToken: string) =>
  request<ApiResponse<UserRecord>>({
    url: '/user/login/device',
    method: 'post',
    data: { telephone: withCountryCode(telephone), deviceId, deviceToken },
  })

export const issueDeviceToken = (deviceId: string) =>
  request<ApiResponse<{ deviceToken: string }>>({ url: '/user/device-token', method: 'post', data: { deviceId } })

export const revokeDeviceToken = (deviceId: string) =>
  request<ApiResponse<null>>({ url: '/user/device-token', method: 'delete', params: { deviceId } })
