// Object keys of uploads: a fresh guid plus an extension.
import { getImageType, guid } from '@/messaging/model'

/** Pictures, thumbnails and plain files all take the picture extension of the name (".png", ".gif", else ".jpg"). */
export const objectKey = (fileName: string) => guid() + getImageType(fileName)[0]
export const videoKey = () => `${guid()}.mp4`
export const coverKey = () => `${guid()}.png`
export const voiceKey = (extension: string) => guid() + extension

export const isGif = (file: File) => getImageType(file.name)[0] === '.gif' || file.type === 'image/gif'

export type ThumbnailType = 'image/png' | 'image/jpeg'

/** PNG pictures keep transparency in their thumbnails; everything else becomes JPEG. */
export const thumbnailType = (fileName: string): ThumbnailType => (getImageType(fileName)[1] === 'png' ? 'image/png' : 'image/jpeg')
