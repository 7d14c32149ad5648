import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './bridge.testing'
import { Windows } from './windows'

// A title bar as the layouts draw it: plain text and an icon are drag surface,
// controls inside it are not.
document.body.innerHTML = `
  <header data-drag-region>
    <span id="title">LumoIM+ <svg id="icon"><path id="path" /></svg></span>
    <button id="close" type="button"><svg><path id="close-icon" /></svg></button>
    <input id="search" />
    <a id="link" href="/about">关于</a>
  </header>
  <main id="content">消息</main>`

const windowCommands = (bridge: FakeBridge) =>
  bridge.commands.filter((c) => c.cmd.startsWith('window|')).map((c) => `${c.cmd} ${String(c.args.label)}`)

function press(id: string, init: MouseEventInit = {}) {
  document.getElementById(id)!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1, ...init }))
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

beforeAll(async () => {
  installFakeBridge()
  await Windows.listen()
})

afterEach(removeFakeBridge)

describe('drag regions', () => {
  it.each(['title', 'icon', 'path'])('a primary press on %s moves the own window', async (id) => {
    const bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login' }] })
    press(id)
    await settle()
    expect(windowCommands(bridge)).toEqual(['window|start_drag main_login'])
  })

  it.each([
    ['a control in the bar', 'close-icon', {}],
    ['an input in the bar', 'search', {}],
    ['a link in the bar', 'link', {}],
    ['content outside any bar', 'content', {}],
    ['the secondary button', 'title', { button: 2 }],
    ['the middle button', 'title', { button: 1 }],
  ])('%s does not drag', async (_, id, init) => {
    const bridge = installFakeBridge({ windows: [{ label: 'main' }] })
    press(id, init)
    await settle()
    expect(windowCommands(bridge)).toEqual([])
  })

  it('a double press toggles maximise of a resizable window instead of dragging', async () => {
    const bridge = installFakeBridge({ windows: [{ label: 'main' }] })
    press('title', { detail: 2 })
    await settle()
    expect(windowCommands(bridge)).toEqual(['window|state main', 'window|toggle_maximize main'])
    expect(bridge.windows[0].maximized).toBe(true)
  })

  it('a double press leaves a window that is not resizable as it is', async () => {
    const bridge = installFakeBridge({ label: 'main_login', windows: [{ label: 'main_login', resizable: false }] })
    press('title', { detail: 2 })
    await settle()
    expect(windowCommands(bridge)).toEqual(['window|state main_login'])
  })

  it('a press in a plain browser page asks nothing of a host', async () => {
    removeFakeBridge()
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    press('title')
    await settle()
    expect(logged).not.toHaveBeenCalled()
    logged.mockRestore()
  })
})
