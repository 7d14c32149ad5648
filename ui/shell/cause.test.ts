import { afterEach, describe, expect, it, vi } from 'vitest'
import { shownCause } from './cause'

afterEach(() => vi.restoreAllMocks())

describe('the cause a page shows', () => {
  it.each<[string, unknown, string]>([
    ["the service's refusal", { code: 500, message: '群主已开启全员禁言' }, '群主已开启全员禁言'],
    ['our own error', new Error('验证失败，请重新登录。'), '验证失败，请重新登录。'],
    ['a Chinese text', '图片加载失败', '图片加载失败'],
    ['a platform error', new TypeError('Failed to fetch'), '后备'],
    ['a database error', new DOMException('The quota has been exceeded.', 'QuotaExceededError'), '后备'],
    ['an empty message', { message: '' }, '后备'],
    ['nothing', undefined, '后备'],
  ])('%s', (_, error, shown) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    expect(shownCause(error, '后备')).toBe(shown)
    // What is replaced stays in the console with its cause.
    expect(log.mock.calls).toEqual(shown === '后备' ? [['后备', error]] : [])
  })
})
