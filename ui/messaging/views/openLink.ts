// The one way a link in a message leaves the chat: the in-app browser once it
// is registered, else the system browser (desktop host) or a new tab.
import { invoke, isDesktopHost } from '@/shell/bridge'
import { webUrl } from '@/shell/safeUrl'

export type LinkOpener = (url: string, title: string) => void

let internalBrowser: LinkOpener | null = null

/** The in-app browser takes over web links from here on. */
export function setLinkOpener(opener: LinkOpener | null): void {
  internalBrowser = opener
}

/** Opens a web address; anything that is not http(s) is refused and false returned. */
export function openLink(url: unknown, title = ''): boolean {
  const target = webUrl(url)
  if (!target) return false
  if (internalBrowser) internalBrowser(target, title)
  else if (isDesktopHost()) invoke('opener|open', { url: target }).catch((e: unknown) => console.error('链接打开失败', target, e))
  else window.open(target, '_blank', 'noopener,noreferrer')
  return true
}

const WEB_LINK = /^https?:\/\//i

/** Click handler for rendered message HTML: web links go through openLink. */
export function interceptLinkClick(event: MouseEvent): void {
  const anchor = (event.target as Element | null)?.closest?.('a[href]')
  const href = anchor?.getAttribute('href') ?? ''
  if (!anchor || !WEB_LINK.test(href)) return
  event.preventDefault()
  openLink(href, anchor.textContent?.trim() ?? '')
}
