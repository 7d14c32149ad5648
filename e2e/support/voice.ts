// What voice message tests need of a browser: the media elements a page plays, kept for the test
// to read, and the received voice bubble played and watched until its audio has played.
import type { BrowserContext } from 'playwright-core'
import { until, type Person } from './people'

export async function watchPlayback(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const played: HTMLMediaElement[] = []
    Object.assign(window, { __e2ePlayed: played })
    const play = HTMLMediaElement.prototype.play
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      played.push(this)
      return play.call(this)
    }
  })
}

export interface Played {
  src: string
  duration: number
  ended: boolean
  currentTime: number
  error: string | null
}

const lastPlayed = (p: Person) =>
  p.page.evaluate((): Played | null => {
    const media = (window as unknown as { __e2ePlayed: HTMLMediaElement[] }).__e2ePlayed.at(-1)
    if (!media) return null
    return {
      src: media.currentSrc || media.src,
      duration: media.duration,
      ended: media.ended,
      currentTime: media.currentTime,
      error: media.error ? `${media.error.code} ${media.error.message}` : null,
    }
  })

/** Clicks the voice bubble whose length is `length` and waits until its audio played on or to the end. */
export async function playReceivedVoice(p: Person, length: number): Promise<Played> {
  const bubble = p.page.locator('.chat-messages .voice', { hasText: `${length}″` }).last()
  await bubble.waitFor()
  await bubble.click()
  return until(
    'the voice message to play',
    async () => {
      const played = await lastPlayed(p)
      if (played?.error) throw new Error(`the voice message does not play: ${played.error} (${played.src})`)
      return played && played.duration > 0 && (played.ended || played.currentTime > 0) ? played : undefined
    },
    30_000,
  )
}
