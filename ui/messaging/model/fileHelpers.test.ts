import { describe, expect, it } from 'vitest'
import { formatFileSize, GENERIC_FILE_PICTURE, getFileIcon, getImageType } from './fileHelpers'

describe('getImageType', () => {
  it.each<[string, [string, string | false]]>([
    ['a.png', ['.png', 'png']],
    ['A.PNG', ['.png', 'png']],
    ['move.gif', ['.gif', false]],
    ['Move.GIF', ['.gif', false]],
    ['photo.jpeg', ['.jpg', 'jpeg']],
    ['photo.webp', ['.jpg', 'jpeg']],
    ['', ['.jpg', 'jpeg']],
  ])('%s', (name, expected) => {
    expect(getImageType(name)).toEqual(expected)
  })
})

describe('formatFileSize', () => {
  it.each<[number, string]>([
    [0, '0B'],
    [1023, '1023B'],
    [1024, '1.00KB'],
    [1536, '1.50KB'],
    [1024 ** 2 - 1, '1024.00KB'],
    [1024 ** 2, '1.00MB'],
    [5.25 * 1024 ** 2, '5.25MB'],
    [1024 ** 3, '1.00GB'],
    [3 * 1024 ** 4, '3072.00GB'],
  ])('%d bytes', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected)
  })
})

describe('getFileIcon', () => {
  const label = (url: string) => /<text[^>]*>([^<]*)<\/text>/.exec(decodeURIComponent(url.split(',')[1]))?.[1]

  it.each<[string, string]>([
    ['report.doc', 'DOC'],
    ['report.final.docx', 'DOCX'],
    ['setup.exe', 'EXE'],
    ['song.mp3', 'MP3'],
    ['clip.mp4', 'MP4'],
    ['deck.ppt', 'PPT'],
    ['deck.pptx', 'PPTX'],
    ['notes.txt', 'TXT'],
    ['a.png', 'PNG'],
    ['a.gif', 'GIF'],
    ['a.jpeg', 'JPEG'],
    ['a.jpg', 'JPG'],
    ['sheet.xls', 'XLSX'],
    ['paper.pdf', 'PDF'],
    ['archive.zip', 'FILE'],
    ['sheet.xlsx', 'FILE'],
    ['README', 'FILE'],
  ])('%s shows the %s icon', (name, expected) => {
    const icon = getFileIcon(name)
    expect(icon).toMatch(/^data:image\/svg\+xml/)
    expect(label(icon)).toBe(expected)
  })

  it('gives the built-in picture for an empty name', () => {
    expect(getFileIcon('')).toBe(GENERIC_FILE_PICTURE)
    expect(label(GENERIC_FILE_PICTURE)).toBeUndefined()
  })
})
