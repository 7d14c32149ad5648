const ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'

/** Random identifier of digits and Latin letters; prefixed ones start with "u" and keep the length. */
export function guid(length = 32, prefixed = true): string {
  const bytes = new Uint8Array(length)
  let text = ''
  while (text.length < length) {
    crypto.getRandomValues(bytes)
    for (const byte of bytes) {
      // 248 = 4 × 62: drop the tail so every character is equally likely.
      if (byte < 248 && text.length < length) text += ALPHABET[byte % 62]
    }
  }
  return prefixed ? 'u' + text.slice(1) : text
}
