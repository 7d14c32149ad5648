import { shownCause } from '@/shell/cause'
import { confirmDialog, toast } from '@/shell/feedback'
import { siteinfo } from '@/shell/siteinfo'
import type { ApiResponse } from './types'

// The one configured HTTP client of the UI. Resolves with the response body;
// an HTTP status outside 2xx rejects after the central handling below.

export type Method = 'get' | 'post' | 'put' | 'patch' | 'delete' | 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE'

export interface RequestConfig {
  url: string
  method?: Method
  params?: Record<string, unknown>
  data?: unknown
  headers?: Record<string, string>
  timeout?: number
}

export const DEFAULT_TIMEOUT = 20_000
export const UPLOAD_TIMEOUT = 1_000_000
export const FORM_TYPE = 'application/x-www-form-urlencoded'

export class RequestError extends Error {
  constructor(
    message: string,
    readonly status?: number,
    readonly body?: unknown,
    options?: { cause?: unknown },
  ) {
    super(message, options)
    this.name = 'RequestError'
  }
}

export interface ClientSession {
  token: () => string | null | undefined
  reLogin: () => void
}

let session: ClientSession = { token: () => null, reLogin: () => {} }

// The shell tells the client where the token lives and how to sign in again.
export function bindSession(next: ClientSession): void {
  session = next
}

// One prompt per page load, whatever the user chose.
let reLoginPrompted = false

function encodePairs(values: Record<string, unknown>): string {
  return Object.entries(values)
    .filter(([, v]) => v !== undefined && v !== null)
    .map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(String(v))}`)
    .join('&')
}

export const formBody = encodePairs

function resolveUrl(url: string, params?: Record<string, unknown>): string {
  const base = url.includes('miao') || /^https?:\/\//i.test(url) ? url : siteinfo.baseUrl + url
  const query = params ? encodePairs(params) : ''
  if (!query) return base
  return base + (base.includes('?') ? '&' : '?') + query
}

function sameOriginAsApi(target: string): boolean {
  return new URL(target, window.location.href).origin === new URL(siteinfo.baseUrl).origin
}

function headerValue(headers: Record<string, string>, name: string): string | undefined {
  const key = Object.keys(headers).find((k) => k.toLowerCase() === name)
  return key === undefined ? undefined : headers[key]
}

interface Prepared {
  target: string
  init: RequestInit
}

function prepare(config: RequestConfig): Prepared {
  const headers: Record<string, string> = { ...config.headers }
  const target = resolveUrl(config.url, config.params)
  let body: BodyInit | undefined

  if (config.data !== undefined) {
    if (headerValue(headers, 'content-type') === FORM_TYPE) {
      body = encodePairs(config.data as Record<string, unknown>)
    } else if (config.data instanceof FormData || config.data instanceof Blob || typeof config.data === 'string') {
      body = config.data
    } else {
      body = JSON.stringify(config.data)
      if (!headerValue(headers, 'content-type')) headers['Content-Type'] = 'application/json;charset=utf-8'
    }
  }

  const token = session.token()
  if (token && config.url !== '/user/login') headers['access-token'] = token
  // Third-party endpoints (webhooks, foreign upload hosts) never see the session.
  if (!sameOriginAsApi(target)) delete headers['access-token']

  headers['x-app-language'] = 'zh-CN'
  headers['x-app-type'] = '2'
  headers['x-app-version'] = '1'

  return { target, init: { method: (config.method ?? 'get').toUpperCase(), headers, body } }
}

async function readBody(res: Response): Promise<unknown> {
  const text = await res.text()
  if (!text) return null
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

function promptReLogin(): void {
  if (reLoginPrompted) return
  reLoginPrompted = true
  void confirmDialog({
    title: '退出登录',
    message: '您已退出登录，可以取消以停留在此页面，或重新登录',
    confirmText: '重新登录',
    cancelText: '取消',
    kind: 'warning',
  }).then((again) => {
    if (again) session.reLogin()
  })
}

function reportFailure(error: RequestError): void {
  if (error.status === 401 || error.status === 403) promptReLogin()
  else if (error.status === 400) toast('error', '备注长度不能超过2000字符', 5000)
  else toast('error', error.message, 5000)
}

async function send(config: RequestConfig, prepared: Prepared): Promise<unknown> {
  const timeout = config.timeout ?? DEFAULT_TIMEOUT
  const controller = new AbortController()
  const timer = setTimeout(() => controller.abort(), timeout)
  try {
    let res: Response
    try {
      res = await fetch(prepared.target, { ...prepared.init, signal: controller.signal })
    } catch (e) {
      const message = controller.signal.aborted ? `请求超时（${timeout} ms）` : `网络错误：${shownCause(e, '无法连接服务')}`
      throw new RequestError(message, undefined, undefined, { cause: e })
    }
    const body = await readBody(res)
    if (!res.ok) {
      const serverMessage = (body as Partial<ApiResponse> | null)?.message
      throw new RequestError(serverMessage || `请求失败，状态码 ${res.status}`, res.status, body)
    }
    return body
  } finally {
    clearTimeout(timer)
  }
}

export async function request<T = ApiResponse>(config: RequestConfig): Promise<T> {
  let prepared: Prepared
  try {
    prepared = prepare(config)
  } catch (e) {
    console.error('请求准备失败', config.url, e)
    throw new RequestError(`请求准备失败：${shownCause(e, '请求无效')}`, undefined, undefined, { cause: e })
  }
  try {
    return (await send(config, prepared)) as T
  } catch (e) {
    const error = e instanceof RequestError ? e : new RequestError(shownCause(e, '请求失败'), undefined, undefined, { cause: e })
    reportFailure(error)
    throw error
  }
}

export const service = request
