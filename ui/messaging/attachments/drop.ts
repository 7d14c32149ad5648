// What a drop on the chat page may send: exactly one file, never a folder.

export const ONE_PICTURE_ONLY = '暂时支持拖拽一张图片'
export const NO_FOLDERS = '目前不支持文件夹拖拽功能'

export type DropVerdict = { file: File } | { refused: string } | null

/** The verdict on a drop; null when it carried no files at all. */
export function dropVerdict(files: readonly File[], isFolder: (index: number) => boolean): DropVerdict {
  if (files.length === 0) return null
  if (files.length > 1) return { refused: ONE_PICTURE_ONLY }
  if (isFolder(0)) return { refused: NO_FOLDERS }
  return { file: files[0] }
}

/** Whether the i-th dropped item is a folder; read while the drop event runs. */
export function folderCheck(transfer: DataTransfer): (index: number) => boolean {
  const entries = [...transfer.items].map((item) => item.webkitGetAsEntry?.() ?? null)
  return (index) => entries[index]?.isDirectory === true
}

export const carriesFiles = (transfer: DataTransfer | null) => !!transfer && [...transfer.types].includes('Files')
