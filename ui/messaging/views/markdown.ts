// Message texts are Markdown that lets inline HTML (emoji pictures, anchors)
// through; code blocks are highlighted. The result always passes the sanitiser.
import { Marked } from 'marked'
import hljs from 'highlight.js/lib/core'
import bash from 'highlight.js/lib/languages/bash'
import cpp from 'highlight.js/lib/languages/cpp'
import css from 'highlight.js/lib/languages/css'
import go from 'highlight.js/lib/languages/go'
import java from 'highlight.js/lib/languages/java'
import javascript from 'highlight.js/lib/languages/javascript'
import json from 'highlight.js/lib/languages/json'
import python from 'highlight.js/lib/languages/python'
import sql from 'highlight.js/lib/languages/sql'
import typescript from 'highlight.js/lib/languages/typescript'
import xml from 'highlight.js/lib/languages/xml'
import { escapeHtml } from '@/messaging/model'
import { sanitizeHtml } from './sanitize'

const LANGUAGES = { bash, cpp, css, go, java, javascript, json, python, sql, typescript, xml }
for (const [name, language] of Object.entries(LANGUAGES)) hljs.registerLanguage(name, language)

function highlight(code: string, lang: string | undefined): string {
  if (lang && hljs.getLanguage(lang)) return hljs.highlight(code, { language: lang }).value
  return hljs.highlightAuto(code).value
}

const marked = new Marked({
  gfm: true,
  breaks: true,
  renderer: {
    code({ text, lang }) {
      const language = lang?.split(/\s/)[0]
      return `<pre class="hljs"><code>${highlight(text, language)}</code></pre>`
    },
  },
})

/** Message HTML (emoji and links already converted) rendered as Markdown and sanitised. */
export function renderMessageHtml(html: string): string {
  let rendered: string
  try {
    rendered = marked.parse(html, { async: false })
  } catch (e) {
    console.error('消息渲染失败', e)
    rendered = escapeHtml(html)
  }
  return sanitizeHtml(rendered)
}
