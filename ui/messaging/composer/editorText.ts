// Editor HTML rules: when the editor counts as empty and how its HTML becomes message text.

/** Empty unless text or an image-like tag (img, ...) remains once markup and spacing are gone. */
export function isEditorEmpty(html: string): boolean {
  const text = html
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<(?![img])[^>]*>/gi, '')
    .replace(/&nbsp;/g, '')
    .replace('\n', '')
    .trim()
  return text === ''
}

/** Text (format 0) content: plain line blocks become line breaks, spans go, hard spaces become tabs. */
export function htmlToContent(html: string): string {
  return html
    .replace(/<div>([^<]*)<\/div>/g, (_, text: string) => ` \n ${text}`)
    .replace(/<\/?span>/g, '')
    .replace(/&nbsp;/g, '\t')
}
