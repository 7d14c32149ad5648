// Insertion at the editor's remembered cursor, or at its end when none is remembered.

/** The current selection's range when it lies inside `root`. */
export function rangeInside(root: HTMLElement): Range | null {
  const selection = root.ownerDocument.getSelection()
  if (!selection || selection.rangeCount === 0) return null
  const range = selection.getRangeAt(0)
  return root.contains(range.commonAncestorContainer) ? range.cloneRange() : null
}

function fragmentOf(content: string | Node, doc: Document): DocumentFragment {
  const fragment = doc.createDocumentFragment()
  if (typeof content === 'string') {
    const template = doc.createElement('template')
    template.innerHTML = content
    fragment.append(template.content)
  } else {
    fragment.append(content)
  }
  return fragment
}

/** Inserts `content` at `saved` (or the end of `root`) and returns the range just after it. */
export function insertAt(root: HTMLElement, content: string | Node, saved: Range | null): Range {
  const doc = root.ownerDocument
  const range = saved && root.contains(saved.commonAncestorContainer) ? saved : null
  const fragment = fragmentOf(content, doc)
  const last = fragment.lastChild
  const at = range ?? doc.createRange()
  if (!range) {
    at.selectNodeContents(root)
    at.collapse(false)
  } else {
    at.deleteContents()
  }
  at.insertNode(fragment)
  const after = doc.createRange()
  if (last) after.setStartAfter(last)
  else after.setStart(at.startContainer, at.startOffset)
  after.collapse(true)
  const selection = doc.getSelection()
  selection?.removeAllRanges()
  selection?.addRange(after)
  return after
}
