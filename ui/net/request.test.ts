import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// The fetch layer is faked; everything above it (client, prompts, toasts) is real.

type Call = { url: string; init: RequestInit }

function fakeFetch(answer: (call: Call) => Response) {
  const calls: Call[] = []
  const fn = vi.fn(async (url: string, init: RequestInit) => {
    const call = { url, init }
    calls.push(call)
    return answer(call)
  })
  vi.stubGlobal('fetch', fn)
  return calls
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })

const header = (call: Call, name: string) => (call.init.headers as Record<string, string>)[name]

async function loadClient(token: string | null = 'tok-1') {
  vi.resetModules()
  const client = await import('./request')
  const reLogin = vi.fn()
  client.bindSession({ token: () => token, reLogin })
  return { ...client, reLogin }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 50))

beforeEach(() => {
  document.body.innerHTML = ''
})

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('request headers', () => {
  it.each([
    ['/user/login', 'tok-1', undefined],
    ['/user/logout', 'tok-1', 'tok-1'],
    ['/message/read', 'tok-1', 'tok-1'],
    ['/user/login/extra', 'tok-1', 'tok-1'],
    ['/message', null, undefined],
    [`${window.location.origin}/micro/hook`, 'tok-1', 'tok-1'],
    ['https://hooks.example.net/bot', 'tok-1', undefined],
    ['http://localhost:9/other-port', 'tok-1', undefined],
  ])('%s with token %s sends access-token %s', async (url, token, expected) => {
    const calls = fakeFetch(() => json({ code: 200 }))
    const { request } = await loadClient(token)
    await request({ url, method: 'post' })
    expect(header(calls[0], 'access-token')).toBe(expected)
    expect(header(calls[0], 'x-app-language')).toBe('zh-CN')
    expect(header(calls[0], 'x-app-type')).toBe('2')
    expect(header(calls[0], 'x-app-version')).toBe('1')
  })

  it('drops an explicit access-token on its way to a foreign origin', async () => {
    const calls = fakeFetch(() => json({ code: 200 }))
    const { request } = await loadClient(null)
    await request({ url: 'https://elsewhere.example/x', headers: { 'access-token': 'leak' } })
    await request({ url: '/file/upload/sign', headers: { 'access-token': 'signup' } })
    expect(header(calls[0], 'access-token')).toBeUndefined()
    expect(header(calls[1], 'access-token')).toBe('signup')
  })
})

describe('request bodies and addresses', () => {
  it('serialises a form body as key=value pairs', async () => {
    const calls = fakeFetch(() => json({ code: 200 }))
    const { request, FORM_TYPE } = await loadClient()
    await request({ url: '/webrtc/voice', method: 'post', data: { targetId: 5, audio: true }, headers: { 'Content-Type': FORM_TYPE } })
    expect(calls[0].init.body).toBe('targetId=5&audio=true')
    expect(calls[0].init.method).toBe('POST')
  })

  it('sends JSON bodies and encoded query parameters, leaving in-path text alone', async () => {
    const calls = fakeFetch(() => json({ code: 200 }))
    const { request } = await loadClient()
    await request({ url: '/friend/apply/3?message=我是 张三', method: 'post', params: { name: 'a&b c', fromId: null } })
    await request({ url: '/message', method: 'post', data: { uid: 2, content: 'hi' } })
    expect(calls[0].url).toBe(`${window.location.origin}/friend/apply/3?message=我是 张三&name=a%26b%20c`)
    expect(calls[1].init.body).toBe('{"uid":2,"content":"hi"}')
    expect(header(calls[1], 'Content-Type')).toMatch(/^application\/json/)
  })

  it('sends paths containing "miao" without the base URL', async () => {
    const calls = fakeFetch(() => json({ code: 200 }))
    const { request } = await loadClient()
    await request({ url: '/miao/ping' })
    expect(calls[0].url).toBe('/miao/ping')
  })

  it('resolves non-200 codes for the caller to judge', async () => {
    fakeFetch(() => json({ code: 403, message: '密码错误' }))
    const { request } = await loadClient()
    await expect(request({ url: '/user/login', method: 'post' })).resolves.toEqual({ code: 403, message: '密码错误' })
  })
})

describe('failed responses', () => {
  it('asks once per page load to sign in again, whatever the number of 401/403 answers', async () => {
    fakeFetch(() => json({ code: 401 }, 401))
    const { request, reLogin } = await loadClient()
    await expect(request({ url: '/account/data' })).rejects.toMatchObject({ status: 401 })
    await expect(request({ url: '/group/1' })).rejects.toMatchObject({ status: 401 })
    await settle()
    const boxes = document.querySelectorAll('.el-message-box')
    expect(boxes).toHaveLength(1)
    expect(boxes[0].textContent).toContain('您已退出登录，可以取消以停留在此页面，或重新登录')
    expect(boxes[0].textContent).toContain('退出登录')

    const again = [...boxes[0].querySelectorAll('button')].find((b) => b.textContent?.trim() === '重新登录')
    again!.click()
    await settle()
    expect(reLogin).toHaveBeenCalledTimes(1)

    fakeFetch(() => json({ code: 403 }, 403))
    await expect(request({ url: '/note/list' })).rejects.toMatchObject({ status: 403 })
    await settle()
    expect(reLogin).toHaveBeenCalledTimes(1)
  })

  it.each([
    [400, { message: 'ignored' }, '备注长度不能超过2000字符'],
    [500, { message: '服务器开小差了' }, '服务器开小差了'],
    [502, null, '请求失败，状态码 502'],
  ])('HTTP %i shows an error toast', async (status, body, text) => {
    fakeFetch(() => (body ? json(body, status) : new Response('', { status })))
    const { request } = await loadClient()
    await expect(request({ url: '/friend/alias', method: 'post' })).rejects.toMatchObject({ status })
    await settle()
    expect(document.querySelector('.el-message--error')?.textContent).toContain(text)
    expect(document.querySelector('.el-message-box')).toBeNull()
  })

  it('rejects network failures with a Chinese text and keeps the platform error as the cause', async () => {
    const offline = new TypeError('Failed to fetch')
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(offline)),
    )
    const { request } = await loadClient()
    await expect(request({ url: '/note/list' })).rejects.toMatchObject({ message: '网络错误：无法连接服务', cause: offline })
    await settle()
    expect(document.querySelector('.el-message--error')?.textContent).toBe('网络错误：无法连接服务')
  })
})

describe('uploadFile', () => {
  it('posts nothing when the signature is refused', async () => {
    const calls = fakeFetch(() => json({ code: 500, message: 'no' }))
    await loadClient()
    const { uploadFile } = await import('./api/files')
    await expect(uploadFile('zuno-chat-space', new Blob(['x']), 'a.png')).resolves.toBeUndefined()
    expect(calls).toHaveLength(1)
    expect(calls[0].url).toBe(`${window.location.origin}/file/upload/sign?bucket=zuno-chat-space&name=a.png`)
  })

  it('posts the signed parameters in order, then the file, to the signed host', async () => {
    const calls = fakeFetch(({ url }) =>
      url.includes('/file/upload/sign')
        ? json({
            code: 200,
            data: { host: 'https://objects.example.org/upload', parameters: { key: 'a.png', policy: 'p', signature: 's' } },
          })
        : json({ code: 200, data: 'stored' }),
    )
    await loadClient()
    const { uploadFile } = await import('./api/files')
    const file = new Blob(['hello'])
    await expect(uploadFile('zuno-chat-space', file, 'a.png')).resolves.toEqual({ code: 200, data: 'stored' })
    expect(calls[1].url).toBe('https://objects.example.org/upload')
    expect(calls[1].init.method).toBe('POST')
    const form = calls[1].init.body as FormData
    expect([...form.keys()]).toEqual(['key', 'policy', 'signature', 'file'])
    expect(header(calls[1], 'access-token')).toBeUndefined()
  })
})
