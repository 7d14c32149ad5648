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

/** The text node and offset just before a cursor, looking into the node before it when it sits between nodes. */
function textBefore(range: Range): { node: Text; offset: number } | null {
  const { startContainer: node, startOffset: offset } = range
  if (node.nodeType === Node.TEXT_NODE) return { node: node as Text, offset }
  const previous = node.childNodes[offset - 1]
  return previous?.nodeType === Node.TEXT_NODE ? { node: previous as Text, offset: (previous as Text).length } : null
}

/** Removes `text` when it sits just before the cursor `saved`; returns the cursor, moved back over it. */
export function deleteBefore(root: HTMLElement, saved: Range | null, text: string): Range | null {
  if (!text || !saved || !root.contains(saved.startContainer)) return saved
  const before = textBefore(saved)
  if (!before || before.offset < text.length) return saved
  const start = before.offset - text.length
  if (before.node.data.slice(start, before.offset) !== text) return saved
  const range = root.ownerDocument.createRange()
  range.setStart(before.node, start)
  range.setEnd(before.node, before.offset)
  range.deleteContents()
  range.collapse(true)
  return range
}
