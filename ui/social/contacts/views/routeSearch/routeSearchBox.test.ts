import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { bus } from '@/shell/bus'
import { routeSearchBox } from '../views'

const blank = { render: () => null }

describe('the tool-bar search box of some pages', () => {
  const heard = vi.fn()
  afterEach(() => {
    bus.off('searchOrganization', heard)
    heard.mockReset()
  })

  it('shows only on its pages, publishes each text (an emptied box as "") and starts empty when they are entered again', async () => {
    const router = createRouter({
      history: createMemoryHistory(),
      routes: ['/', '/organization', '/organization/uinfo'].map((path) => ({ path, component: blank })),
    })
    await router.push('/')
    const box = mount(routeSearchBox(['/organization', '/organization/uinfo'], 'searchOrganization'), { global: { plugins: [router] } })
    bus.on('searchOrganization', heard)
    const shown = () => box.find('input').exists()
    expect(shown()).toBe(false)
    for (const path of ['/organization', '/organization/uinfo']) {
      await router.push(path)
      expect(shown()).toBe(true)
    }
    await box.find('input').setValue('郑')
    await box.find('input').setValue('')
    expect(heard.mock.calls.map(([payload]) => payload)).toEqual([{ queryValue: '郑' }, { queryValue: '' }])
    await box.find('input').setValue('郑')
    await router.push('/')
    expect(shown()).toBe(false)
    await router.push('/organization')
    expect((box.find('input').element as HTMLInputElement).value).toBe('')
  })
})
