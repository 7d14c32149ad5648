// The row of a user's recent moment pictures on their detail page.
import { gallery } from '@/net/api/moments'
import { siteinfo } from '@/shell/siteinfo'

/** Picture name of one gallery item: types 0 and 2 hold one object, the others a list. */
export function galleryImage(item: Readonly<Record<string, unknown>>): string | null {
  try {
    const content: unknown = JSON.parse(String(item.content ?? ''))
    const type = Number(item.type)
    const first = type === 0 || type === 2 ? content : Array.isArray(content) ? content[0] : null
    const image = first && typeof first === 'object' ? (first as { image?: unknown }).image : null
    return typeof image === 'string' && image ? image : null
  } catch {
    return null
  }
}

/** Picture URLs of the user's recent moments; none when the service refuses. */
export async function galleryPictures(uid: number): Promise<string[]> {
  const answer = await gallery(uid)
  if (answer.code !== 200 || !Array.isArray(answer.data)) return []
  return answer.data
    .map((item) => galleryImage(item))
    .filter((image): image is string => image !== null)
    .map((image) => siteinfo.baseUrl + siteinfo.friendImage + image)
}
