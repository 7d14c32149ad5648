import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startDesktop, type Desktop } from '../support/desktop'
import { hostClick, launchHost, signInHost, type RunningHost } from '../support/host'
import { until } from '../support/people'
import { startServer, type RunningServer } from '../support/server'

// Settings pages in the real desktop host: the about page's licences load from the app's own
// scheme, and a chosen skin is still there when the host starts again with the same profile.

let server: RunningServer
let desktop: Desktop
let profile: string
let host: RunningHost | undefined

const skinOf = (h: RunningHost) =>
  h.evaluate('main', () => (document.querySelector('.app-root') as HTMLElement | null)?.style.getPropertyValue('--themeSkin') ?? '')

beforeAll(async () => {
  server = await startServer({ demo: true })
  desktop = await startDesktop()
  profile = await mkdtemp(join(tmpdir(), 'lumo-e2e-host-profile-'))
}, 60_000)

afterAll(async () => {
  await host?.stop()
  await desktop?.stop()
  await server?.stop()
  await rm(profile, { recursive: true, force: true })
})

describe('settings in the desktop host', () => {
  it('"关于" lists the licences the build ships', async () => {
    host = await launchHost({ server: server.url, desktop, profile })
    await signInHost(host, '13800000001')
    await hostClick(host, '.menu-bar [title="关于"]')
    const licence = await until('the licences on the about page', () =>
      host!.evaluate('main', () => {
        const cropper = Array.from(document.querySelectorAll('.about .licence')).find((el) => (el.textContent ?? '').includes('cropperjs'))
        return cropper?.querySelector('.licence-id')?.textContent?.trim()
      }),
    )
    expect(licence).toBe('MIT')
    await host.evaluate('main', () => history.back())
  })

  it('a chosen skin is still shown after the host starts again', async () => {
    await hostClick(host!, '.menu-bar [title="个性装扮"]')
    await hostClick(host!, '[data-skin="午夜迷情"]')
    await until('the skin shown', async () => (await skinOf(host!)) === 'linear-gradient(135deg, #14b3ff, #b61eff)')
    await host!.stop()
    host = await launchHost({ server: server.url, desktop, profile })
    await until('a window of the restarted host', () => host!.labels().length > 0, 30_000)
    if (host.labels().includes('main_login')) await signInHost(host, '13800000001')
    await until('the skin after the restart', async () => (await skinOf(host!)) === 'linear-gradient(135deg, #14b3ff, #b61eff)', 30_000)
  })
})
