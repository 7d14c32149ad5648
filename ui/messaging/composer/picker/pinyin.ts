// Letter codes of names for the letter groups of user lists.
import { pinyin } from 'pinyin-pro'

const LATIN = /^[A-Za-z]$/
const DIGIT = /^[0-9]$/
const HAN = /^\p{Script=Han}$/u

/** Initial of a Chinese character's reading; '' when the table has no reading for it. */
function readingInitial(char: string): string {
  const [first] = pinyin(char, { pattern: 'first', toneType: 'none', type: 'array' })
  return first !== undefined && LATIN.test(first) ? first.toLowerCase() : ''
}

/**
 * One code per run of Latin letters, digit or Chinese character with a reading; other characters give none.
 * The text is upper-cased first, so letters whose capital is Latin ("ß" → "SS") count as Latin.
 */
function* codes(text: string): Generator<string> {
  let inLatinRun = false
  for (const char of text.toUpperCase()) {
    const latin = LATIN.test(char)
    if (latin && !inLatinRun) yield char.toLowerCase()
    inLatinRun = latin
    if (latin) continue
    if (DIGIT.test(char)) yield char
    else if (HAN.test(char)) {
      const initial = readingInitial(char)
      if (initial) yield initial
    }
  }
}

/** The lower-case letter code of a text ("Tom 张三" → "tzs"). */
export function getWordsCode(text: string): string {
  return [...codes(text)].join('')
}

/** The letter a name is grouped under: its first code, or '' when it has none. */
export function initialLetter(name: string): string {
  for (const code of codes(name)) return code
  return ''
}
