import { describe, expect, it } from 'vitest'
import { htmlToContent, isEditorEmpty } from './editorText'

describe('isEditorEmpty', () => {
  it.each([
    ['', true],
    ['<br>', true],
    ['<div><br></div>', true],
    ['&nbsp;&nbsp;', true],
    ['<span>&nbsp;</span>\n', true],
    ['<img src="e.png" data-custom="[微笑]">', false],
    ['<div>a</div>', false],
    ['<b>x</b>', false],
    ['  text  ', false],
  ])('%j → %s', (html, empty) => {
    expect(isEditorEmpty(html)).toBe(empty)
  })
})

describe('htmlToContent', () => {
  it.each([
    ['line', 'line'],
    ['first<div>second</div>', 'first \n second'],
    ['a<div>b</div><div>c</div>', 'a \n b \n c'],
    ['<span>x</span>&nbsp;y', 'x\ty'],
    ['a<div><br></div>', 'a<div><br></div>'],
  ])('%j → %j', (html, content) => {
    expect(htmlToContent(html)).toBe(content)
  })
})
