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
