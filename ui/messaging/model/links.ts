// Web addresses in message text become links. Only http(s) and "www." forms
// match, so no other scheme can end up in an href.
const URL_PATTERN = /(?:https?:\/\/|www\.)[A-Za-z0-9\-+&@#/%?=~_|!:,.;]*[A-Za-z0-9\-+&@#/%=~_|]/g

export function handleUrlPattern(text: string): string {
  return text.replace(URL_PATTERN, (match) => {
    const href = match.includes('http') ? match : `http://${match}`
    return `<a href="${href}" target="_blank" class="link">${match}</a> `
  })
}
