// Size limits of what can be sent; the limits are megabytes in the site configuration.
import { siteinfo } from '@/shell/siteinfo'

export const IMAGE_TOO_LARGE = `请选择${siteinfo.img_size}MB以内的图片！`
export const VIDEO_TOO_LARGE = `请选择${siteinfo.video_size}MB以内的视频！`
export const FILE_TOO_LARGE = `请选择${siteinfo.file_size}MB以内的文件！`

/** Pictures are measured in bytes. */
export const imageTooLarge = (bytes: number) => bytes > siteinfo.img_size * 1024 * 1024

/** Videos and files are measured in whole KiB, so a partial KiB over the limit still passes. */
const wholeKiBOver = (bytes: number, megabytes: number) => Math.floor(bytes / 1024) > megabytes * 1024

export const videoTooLarge = (bytes: number) => wholeKiBOver(bytes, siteinfo.video_size)
export const fileTooLarge = (bytes: number) => wholeKiBOver(bytes, siteinfo.file_size)
