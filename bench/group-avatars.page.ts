// Runs inside headless Chromium: the conversation list of a user with 200 group conversations of
// nine members each. Times the list's first paint against the same list of 200 one-to-one entries,
// the time until all 200 mosaics are made, and showing the list again once they are.
import { createApp, h, type App } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { closeDatabase, InitializeTable, updateReply, type Row } from '@/db'
import RecordList from '@/messaging/conversations/RecordList.vue'
import { userAvatarUrl } from '@/messaging/views'
import { groupAvatars } from '@/messaging/views/groupAvatar'
import { store, storeKey } from '@/shell/store'
import { median, peerId, signInFresh, storeCorpus } from './support/corpus'

const MEMBERS = 9
const channel = new MessageChannel()
const yieldTask = () => new Promise<void>((done) => ((channel.port1.onmessage = () => done()), channel.port2.postMessage(0)))
// A frame callback runs just before the paint; a task it queues runs just after.
const painted = () => new Promise<void>((done) => requestAnimationFrame(() => void yieldTask().then(done)))

/** Signs a fresh user in whose `count` conversations are groups or one-to-one chats, and loads the list. */
async function signedInWith(count: number, groups: boolean): Promise<void> {
  await signInFresh(Number(`1${Date.now()}`))
  await storeCorpus(Number(store.state.user.user?.id), count * 5, count, {
    group: () => groups,
    message: (i) => ({ format: 0, content: `message ${i}` }),
    entry: (c) => ({ name: groups ? `项目群 ${c}` : `user ${c}` }),
  })
  if (groups) {
    const members: Row[] = []
    for (let c = 0; c < count; c++)
      for (let k = 0; k < MEMBERS; k++)
        members.push({ groupId: peerId(c), uid: 5000 + c * MEMBERS + k, name: `m${k}`, type: k === 0 ? 1 : 0, remove: 0 })
    await InitializeTable.insert(members, 'Members')
  }
  await updateReply()
}

function box(): HTMLElement {
  const host = document.createElement('div')
  host.style.cssText = 'height:600px;width:280px;display:flex;flex-direction:column'
  return document.body.appendChild(host)
}

function mountList(host: HTMLElement): App {
  const page = { render: () => null }
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: page }, { name: 'groupChat', path: '/chat', component: page }] })
  const app = createApp({ render: () => h(RecordList) })
  app.use(router)
  app.use(store, storeKey)
  app.mount(host)
  return app
}

const count = (host: HTMLElement, selector: string) => host.querySelectorAll(selector).length

/** Mounts the list and waits for its first paint; answers how long that took and what it showed. */
async function firstPaint(host: HTMLElement): Promise<{ ms: number; app: App; entries: number; mosaics: number }> {
  const t0 = performance.now()
  const app = mountList(host)
  await painted()
  const ms = performance.now() - t0
  return { ms, app, entries: count(host, '.record-item'), mosaics: count(host, '.group-avatar[data-state="image"]') }
}

/** Until `expected` mosaics are shown in `host`. */
function allMade(host: HTMLElement, expected: number): Promise<void> {
  return new Promise((done, fail) => {
    const check = () => {
      if (count(host, '.group-avatar[data-state="image"]') < expected) return false
      observer.disconnect()
      clearTimeout(timer)
      done()
      return true
    }
    const observer = new MutationObserver(check)
    const timer = setTimeout(() => (observer.disconnect(), fail(new Error('the mosaics were not all made within 120 s'))), 120_000)
    if (!check()) observer.observe(host, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-state'] })
  })
}

/** Baseline: every member's avatar loaded as a plain image, all at once. */
async function loadAll(conversations: number): Promise<number> {
  const t0 = performance.now()
  await Promise.all(
    Array.from({ length: conversations * MEMBERS }, (_, i) => {
      const image = new Image()
      image.crossOrigin = 'anonymous'
      image.src = `${userAvatarUrl(5000 + i)}?plain`
      return image.decode()
    }),
  )
  return performance.now() - t0
}

export async function run(conversations: number, rounds: number) {
  const host = box()
  const drawn = { urls: 0 }
  const createObjectURL = URL.createObjectURL.bind(URL)
  URL.createObjectURL = (blob: Blob | MediaSource) => (drawn.urls++, createObjectURL(blob))

  const m = { chats: [] as number[], groups: [] as number[], made: [] as number[], again: [] as number[] }
  let placeholdersAtPaint = 0
  let shownAgain = 0
  let drawnAgain = 0
  try {
    // Rounds alternate between the two lists, so a busy machine weighs on both alike.
    await signedInWith(conversations, false)
    const chats = store.state.user.replyList
    await closeDatabase()
    await signedInWith(conversations, true)
    const groups = store.state.user.replyList
    for (let round = 0; round < rounds; round++) {
      store.commit('user/SET_REPLYLIST', chats)
      const plain = await firstPaint(host)
      if (plain.entries !== conversations) throw new Error(`the list shows ${plain.entries} entries`)
      m.chats.push(plain.ms)
      plain.app.unmount()

      store.commit('user/SET_REPLYLIST', groups)
      for (let c = 0; c < conversations; c++) groupAvatars.forget(peerId(c))
      const t0 = performance.now()
      const shown = await firstPaint(host)
      if (shown.entries !== conversations) throw new Error(`the list shows ${shown.entries} entries`)
      m.groups.push(shown.ms)
      placeholdersAtPaint = count(host, '.group-avatar[data-state="loading"]')
      await allMade(host, conversations)
      m.made.push(performance.now() - t0)
      shown.app.unmount()

      // Shown again: every mosaic comes from the cache in the first paint.
      const before = drawn.urls
      const again = await firstPaint(host)
      m.again.push(again.ms)
      shownAgain = again.mosaics
      drawnAgain = drawn.urls - before
      again.app.unmount()
    }
  } finally {
    URL.createObjectURL = createObjectURL
    host.remove()
    await closeDatabase()
  }
  const rawLoadMs = await loadAll(conversations)
  return {
    conversations,
    rawLoadMs,
    chatsPaintMs: median(m.chats),
    groupsPaintMs: median(m.groups),
    placeholdersAtPaint,
    allMadeMs: median(m.made),
    againPaintMs: median(m.again),
    shownAgain,
    drawnAgain,
  }
}
