// What the send confirmation shows about a pasted or dropped file.

export type ConfirmKind = 'image' | 'file'

export const confirmKind = (file: File): ConfirmKind => (file.type.startsWith('image/') ? 'image' : 'file')

/** Size in KB, rounded up. */
export const sizeInKB = (bytes: number) => `${Math.ceil(bytes / 1024)}KB`
