import 'fake-indexeddb/auto'
import { afterEach, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { MomentPermisionService } from '@/db'
import { signedIn } from '@/messaging/conversations/conversations.testing'
import MomentRulesDialog from './MomentRulesDialog.vue'

const PEER = 7

afterEach(() => {
  document.body.innerHTML = ''
})

const blacked = () => document.querySelector('.rule-blacked')

it.each([
  ['the service answers, whatever its code: the rule is stored and the switch is on', 200, { code: 500, message: '不可设置' }, true, 1],
  ['the request fails: nothing is stored and the switch shows the rule as it is, off', 404, {}, false, 0],
])('%s', async (_name, status, body, on, stored) => {
  await signedIn()
  const fetched = vi.fn(async () => new Response(JSON.stringify(body), { status }))
  vi.stubGlobal('fetch', fetched)
  mount(MomentRulesDialog, { props: { userId: PEER }, attachTo: document.body })
  await flushPromises()
  expect(blacked()?.classList.contains('is-checked')).toBe(false)

  ;(blacked() as HTMLElement).click()
  await vi.waitFor(() => expect(fetched).toHaveBeenCalled())
  // Settled: the rules were read again after the request, and the switch no longer waits.
  await vi.waitFor(() => expect(document.querySelector('.rule-blacked .el-switch__core .is-loading')).toBeNull())
  await vi.waitFor(() => expect(blacked()?.classList.contains('is-checked')).toBe(on))
  expect(await MomentPermisionService.getTotals({ targetId: PEER, type: 0 })).toBe(stored)
})
