// The copy buttons of the card and the detail page.
import { toast } from '@/shell/feedback'

/** Puts the text on the clipboard and says how it went. */
export function copyText(text: string): Promise<void> {
  return navigator.clipboard.writeText(text).then(
    () => toast('success', '复制成功'),
    (e: unknown) => toast('error', `复制失败：${e instanceof Error ? e.message : String(e)}`),
  )
}
