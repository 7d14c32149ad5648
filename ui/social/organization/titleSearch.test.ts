import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { bus } from '@/shell/bus'
import { titleSearchBox } from './titleSearch'

const blank = { render: () => null }

describe('title search box', () => {
  const heard = vi.fn()
  afterEach(() => {
    bus.off('searchOrganization', heard)
    heard.mockReset()
  })

  it('shows only on its routes and publishes each text, an emptied box as ""', async () => {
    const router = createRouter({
      history: createMemoryHistory(),
      routes: ['/', '/organization', '/organization/uinfo'].map((path) => ({ path, component: blank })),
    })
    await router.push('/')
    const box = mount(titleSearchBox(['/organization', '/organization/uinfo'], 'searchOrganization'), { global: { plugins: [router] } })
    bus.on('searchOrganization', heard)
    const shown = () => (box.find('.title-search').element as HTMLElement).style.display !== 'none'
    expect(shown()).toBe(false)
    for (const path of ['/organization', '/organization/uinfo']) {
      await router.push(path)
      expect(shown()).toBe(true)
    }
    await box.find('input').setValue('郑')
    await box.find('input').setValue('')
    expect(heard.mock.calls.map(([payload]) => payload)).toEqual([{ queryValue: '郑' }, { queryValue: '' }])
  })
})
