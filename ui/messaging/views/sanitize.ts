// The one gate for HTML that comes from outside (message texts, notices, system
// cards, robot and webhook answers): pictures, links, line breaks and styled
// spans stay; scripts, handlers, frames, forms and non-web addresses never do.
import DOMPurify from 'dompurify'

const LINK_SCHEMES = /^(?:https?:|mailto:|tel:)/i
// Relative paths are our own pictures (emoji); data URLs only as raster images.
const IMAGE_SOURCE = /^(?:https?:\/\/|\/(?!\/)|\.{0,2}\/|data:image\/(?:png|gif|jpeg|webp);base64,[a-z0-9+/=\s]*$)/i

const purifier = DOMPurify()

purifier.addHook('afterSanitizeAttributes', (node) => {
  if (node.tagName === 'A') {
    const href = (node.getAttribute('href') ?? '').trim()
    if (href && LINK_SCHEMES.test(href)) {
      node.setAttribute('target', '_blank')
      node.setAttribute('rel', 'noopener noreferrer')
    } else {
      node.removeAttribute('href')
      node.removeAttribute('target')
    }
  }
  if (node.tagName === 'IMG' && node.hasAttribute('src')) {
    const src = (node.getAttribute('src') ?? '').trim()
    // An unknown emoji token is an image without source: keep it empty.
    if (src && !IMAGE_SOURCE.test(src)) node.setAttribute('src', '')
  }
})

const CONFIG = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: [
    'style',
    'form',
    'input',
    'button',
    'textarea',
    'select',
    'option',
    'iframe',
    'frame',
    'frameset',
    'object',
    'embed',
    'link',
    'meta',
    'base',
    'audio',
    'video',
    'source',
    'track',
    'dialog',
    'template',
  ],
  // Inline styles could lay a fake dialog over the window; classes carry the looks.
  FORBID_ATTR: ['style', 'srcset', 'formaction', 'action', 'background', 'ping'],
  ADD_ATTR: ['target', 'data-custom'],
  ALLOW_DATA_ATTR: false,
  ALLOW_UNKNOWN_PROTOCOLS: false,
}

/** HTML from outside, made safe to hand to v-html. */
export function sanitizeHtml(html: string): string {
  return purifier.sanitize(html, CONFIG)
}
