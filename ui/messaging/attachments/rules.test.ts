import { describe, expect, it } from 'vitest'
import { base64toFile } from './dataUrl'
import { dropVerdict, NO_FOLDERS, ONE_PICTURE_ONLY } from './drop'
import { confirmKind, sizeInKB } from './confirmPanel'
import { objectKey, thumbnailType } from './keys'
import { fileTooLarge, imageTooLarge, videoTooLarge } from './limits'
import { thumbnailSize } from './thumbnail'

describe('size limits', () => {
  it.each([
    ['picture at 10 MiB', imageTooLarge, 10_485_760, false],
    ['picture one byte over', imageTooLarge, 10_485_761, true],
    ['video of 51 200 KiB', videoTooLarge, 52_428_800, false],
    ['video with a partial KiB over', videoTooLarge, 52_429_823, false],
    ['video of 51 201 KiB', videoTooLarge, 52_429_824, true],
    ['file of 51 200 KiB', fileTooLarge, 52_428_800, false],
    ['file of 51 201 KiB', fileTooLarge, 52_429_824, true],
  ])('%s', (_, tooLarge, bytes, refused) => {
    expect(tooLarge(bytes)).toBe(refused)
  })
})

describe('thumbnail size', () => {
  it.each([
    [3000, 1000, 480, 160],
    [1000, 3000, 160, 480],
    [479, 479, 479, 479],
    [480, 480, 480, 480],
    [481, 100, 480, 99],
    [100, 479, 100, 479],
    [100, 480, 100, 480],
  ])('%i×%i → %i×%i', (width, height, tw, th) => {
    expect(thumbnailSize({ width, height })).toEqual({ width: tw, height: th })
  })
})

describe('object keys', () => {
  it.each([
    ['report.pdf', '.jpg'],
    ['photo.PNG', '.png'],
    ['anim.gif', '.gif'],
    ['photo.jpeg', '.jpg'],
    ['noextension', '.jpg'],
  ])('%s is stored under a fresh key ending in %s', (name, extension) => {
    const key = objectKey(name)
    expect(key).toMatch(new RegExp(`^[0-9A-Za-z]{32}\\${extension}$`))
    expect(objectKey(name)).not.toBe(key)
  })

  it.each([
    ['a.png', 'image/png'],
    ['a.jpg', 'image/jpeg'],
    ['a.webp', 'image/jpeg'],
  ])('thumbnail of %s is %s', (name, type) => {
    expect(thumbnailType(name)).toBe(type)
  })
})

describe('base64toFile', () => {
  it('names the file after the MIME subtype and keeps the bytes', async () => {
    const file = base64toFile('data:image/png;base64,' + btoa('\x89PNG\x00\xff'))
    expect(file.name).toBe('file.png')
    expect(file.type).toBe('image/png')
    expect([...new Uint8Array(await file.arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47, 0, 0xff])
  })

  it('takes the given name and reads unencoded data URLs', async () => {
    const file = base64toFile('data:text/plain,a%20b', 'note')
    expect(file.name).toBe('note.plain')
    expect(await file.text()).toBe('a b')
  })

  it('refuses what is not a data URL', () => {
    expect(() => base64toFile('https://example.com/x.png')).toThrow(/not a data URL/)
  })
})

describe('drop rules', () => {
  const file = (name: string) => new File(['x'], name)
  it.each([
    ['two files', [file('a.png'), file('b.png')], [false, false], { refused: ONE_PICTURE_ONLY }],
    ['a folder', [file('photos')], [true], { refused: NO_FOLDERS }],
    ['nothing', [], [], null],
  ])('%s', (_, files, folders, verdict) => {
    expect(dropVerdict(files, (i) => folders[i])).toEqual(verdict)
  })

  it('passes a single file on', () => {
    const one = file('a.pdf')
    expect(dropVerdict([one], () => false)).toEqual({ file: one })
  })
})

describe('confirmation panel texts', () => {
  it.each([
    [0, '0KB'],
    [1, '1KB'],
    [1024, '1KB'],
    [1025, '2KB'],
  ])('%i bytes show as %s', (bytes, text) => {
    expect(sizeInKB(bytes)).toBe(text)
  })

  it.each([
    ['image/png', 'image'],
    ['image/gif', 'image'],
    ['video/mp4', 'file'],
    ['application/pdf', 'file'],
  ])('%s is confirmed as %s', (type, kind) => {
    expect(confirmKind(new File(['x'], 'x', { type }))).toBe(kind)
  })
})
