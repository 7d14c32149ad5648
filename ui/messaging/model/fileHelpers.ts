// File names and sizes as the chat shows them.

/** Extension and MIME subtype used when saving or compressing a picture. */
export function getImageType(fileName: string): [string, string | false] {
  const name = fileName.toLowerCase()
  if (name.endsWith('png')) return ['.png', 'png']
  if (name.endsWith('gif')) return ['.gif', false]
  return ['.jpg', 'jpeg']
}

const UNITS = ['KB', 'MB', 'GB'] as const

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes}B`
  let value = bytes / 1024
  let unit = 0
  while (unit < UNITS.length - 1 && value >= 1024) {
    value /= 1024
    unit++
  }
  return `${value.toFixed(2)}${UNITS[unit]}`
}

// Icons are drawn here rather than shipped as files: a page with a folded corner,
// a coloured band and the icon's name.
const ICON_COLORS: Record<string, string> = {
  png: '#8e5fd9',
  gif: '#8e5fd9',
  jpeg: '#8e5fd9',
  jpg: '#8e5fd9',
  doc: '#2f6fd6',
  docx: '#2f6fd6',
  xlsx: '#1f9d55',
  ppt: '#e0662c',
  pptx: '#e0662c',
  PDF: '#d93a3a',
  txt: '#6b7785',
  exe: '#38424d',
  mp3: '#e0a01f',
  mp4: '#19a3b8',
  file: '#9aa5b1',
}

const EXTENSION_ICONS: Record<string, string> = {
  png: 'png',
  doc: 'doc',
  docx: 'docx',
  exe: 'exe',
  mp3: 'mp3',
  mp4: 'mp4',
  ppt: 'ppt',
  pptx: 'pptx',
  txt: 'txt',
  gif: 'gif',
  jpeg: 'jpeg',
  jpg: 'jpg',
  xls: 'xlsx',
  pdf: 'PDF',
}

function drawIcon(label: string, color: string): string {
  const text = label
    ? `<text x="24" y="45" font-family="Arial,sans-serif" font-size="${label.length > 3 ? 9 : 11}" font-weight="bold" fill="#fff" text-anchor="middle">${label.toUpperCase()}</text>`
    : ''
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="48" height="56" viewBox="0 0 48 56">` +
    `<path d="M6 2h26l12 12v38a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z" fill="#f4f6f8" stroke="#c9d1d9"/>` +
    `<path d="M32 2v10a2 2 0 0 0 2 2h10" fill="#dde3e9" stroke="#c9d1d9"/>` +
    `<rect x="4" y="34" width="40" height="15" fill="${color}"/>${text}</svg>`
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`
}

const ICONS: Record<string, string> = Object.fromEntries(Object.entries(ICON_COLORS).map(([name, color]) => [name, drawIcon(name, color)]))

/** The picture shown when a file has no name at all. */
export const GENERIC_FILE_PICTURE = drawIcon('', ICON_COLORS.file)

/** The icon URL for a file, by the extension after its last ".". */
export function getFileIcon(fileName: string): string {
  if (!fileName) return GENERIC_FILE_PICTURE
  const dot = fileName.lastIndexOf('.')
  const extension = dot < 0 ? '' : fileName.slice(dot + 1).toLowerCase()
  return ICONS[EXTENSION_ICONS[extension] ?? 'file']
}
