// The composer under test: a fresh user database, a stand-in REST service and the page's announcements.
import 'fake-indexeddb/auto'
import { afterEach, beforeEach, expect, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { GroupService, MessageService, UserService, type Row } from '@/db'
import { freshDatabase } from '@/db/database.testing'
import { isReply } from '@/messaging/conversations'
import { registerSentRecordEntry } from '@/messaging/outgoing'
import { bus } from '@/shell/bus'
import { store, storeKey } from '@/shell/store'
import Composer from './Composer.vue'

export const PEER = 7
export const GROUP = 50

export interface Call {
  url: string
  path: string
  query: Record<string, string>
  headers: Record<string, string>
  body: Record<string, unknown> | null
}

/** The network: sends are confirmed with increasing ids unless `offline`; everything else answers 200. */
export function service(options: { offline?: boolean } = {}): Call[] {
  const calls: Call[] = []
  let next = 9000
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const target = new URL(url)
      calls.push({
        url,
        path: target.pathname,
        query: Object.fromEntries(target.searchParams),
        headers: Object.fromEntries(Object.entries((init.headers ?? {}) as Record<string, string>).map(([k, v]) => [k.toLowerCase(), v])),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
      })
      const sending = target.pathname === '/message' || target.pathname === '/message/group'
      if (sending && options.offline) throw new TypeError('Failed to fetch')
      const answer = sending ? { code: 200, data: next++, timestamp: 1_800_000_000_000 } : { code: 200, data: null }
      return new Response(JSON.stringify(answer), { status: 200 })
    }),
  )
  return calls
}

export async function signIn(isEnter = true): Promise<number> {
  const id = await freshDatabase()
  store.commit('user/SET_USER', { id, name: '张三', telephone: '' })
  store.commit('user/SET_TOKEN', 'session-token')
  store.commit('user/SET_ISLOGIN', true)
  store.commit('user/SET_ROUTEPATH', {})
  store.commit('user/SET_ENTER', isEnter)
  await UserService.insert([{ id: PEER, name: '李四', disturb: 0 }])
  await GroupService.insert([{ id: GROUP, uid: PEER, name: '项目组', disturb: 0, state: 0 }])
  return id
}

registerSentRecordEntry(isReply)

/** What the chat page is told; a confirmed send ends with its second announcement of the record. */
export const heard: Record<string, unknown>[] = []
const listen = (update: unknown) => heard.push(update as Record<string, unknown>)
beforeEach(() => {
  heard.length = 0
  bus.on('updateMessageList', listen)
})

afterEach(() => {
  bus.off('updateMessageList', listen)
  vi.unstubAllGlobals()
  store.commit('user/SET_ISLOGIN', false)
  document.body.innerHTML = ''
})

export function mountComposer(props: { chatid?: string; chataction?: string; reply?: Row | null; placeholder?: string } = {}) {
  return mount(Composer, {
    attachTo: document.body,
    props: { chatid: String(PEER), chataction: '0', reply: null, placeholder: '', ...props },
    global: { plugins: [[store, storeKey]], stubs: { teleport: true } },
  })
}

export type Wrapper = ReturnType<typeof mountComposer>

/** Puts the cursor at the end of the editor's content. */
export function caretAtEnd(wrapper: Wrapper): void {
  const range = document.createRange()
  range.selectNodeContents(wrapper.find('.me-editor-area').element)
  range.collapse(false)
  document.getSelection()!.removeAllRanges()
  document.getSelection()!.addRange(range)
}

/** Replaces the editor's content as typing would, cursor at the end. */
export async function type(wrapper: Wrapper, html: string): Promise<void> {
  const area = wrapper.find('.me-editor-area')
  ;(area.element as HTMLElement).innerHTML = html
  caretAtEnd(wrapper)
  await area.trigger('input')
}

// Waits for the record's two announcements (stored, then confirmed or failed); a loaded machine may take seconds.
export const confirmed = () => vi.waitFor(() => expect(heard.filter((u) => u.id !== undefined)).toHaveLength(2), { timeout: 10_000 })
export const sends = (calls: Call[]) => calls.filter((c) => c.path === '/message' || c.path === '/message/group')
export const records = () => MessageService.getTable()
export const editorHtml = (wrapper: Wrapper) => (wrapper.find('.me-editor-area').element as HTMLElement).innerHTML
