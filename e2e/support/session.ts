import { createHash } from 'node:crypto'

// Signs a demo account in over the real REST API, as the sign-in page does.

export interface Session {
  token: string
  user: { id: number; name: string; [field: string]: unknown }
}

export async function signIn(baseUrl: string, telephone: string, password: string): Promise<Session> {
  const query = new URLSearchParams({
    telephone: `+86${telephone}`,
    password: createHash('md5').update(password, 'utf8').digest('hex'),
  })
  const res = await fetch(`${baseUrl}/user/login?${query}`, { method: 'POST', headers: { 'x-app-type': '2' } })
  const body = (await res.json()) as { code: number; token?: string; data?: Session['user']; message?: string }
  if (res.status !== 200 || body.code !== 200 || !body.token || !body.data) {
    throw new Error(`sign-in of ${telephone} failed: HTTP ${res.status} ${JSON.stringify(body)}`)
  }
  return { token: body.token, user: body.data }
}

/**
 * A session of the same account that belongs to a device of its own (as a phone's remembered
 * sign-in does), so that the service can tell it from the account's other devices.
 */
export async function signInOnDevice(baseUrl: string, session: Session, telephone: string, deviceId: string): Promise<Session> {
  const post = async (path: string, token: string | null, body: unknown) => {
    const headers: Record<string, string> = { 'content-type': 'application/json', 'x-app-type': '2' }
    if (token) headers['access-token'] = token
    const res = await fetch(`${baseUrl}${path}`, { method: 'POST', headers, body: JSON.stringify(body) })
    const answer = (await res.json()) as { code: number; token?: string; data?: Record<string, unknown>; message?: string }
    if (answer.code !== 200) throw new Error(`${path}: ${answer.message ?? answer.code}`)
    return answer
  }
  const issued = await post('/user/device-token', session.token, { deviceId })
  const signedIn = await post('/user/login/device', null, { telephone: `+86${telephone}`, deviceId, deviceToken: issued.data?.deviceToken })
  if (!signedIn.token || !signedIn.data) throw new Error(`device sign-in of ${telephone} gave no session`)
  return { token: signedIn.token, user: signedIn.data as Session['user'] }
}
