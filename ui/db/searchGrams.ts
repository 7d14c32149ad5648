// The keys a stored text is found under in the search index, and the keys a query needs.
//
// A text holds a query exactly when its lower-case form includes the query's lower-case form
// (the query layer's "like %q%"), so both are cut the same way: into pairs of adjacent UTF-16
// units, plus the text's last unit alone, so that a one-unit query finds texts it ends.

/** Every distinct key of `content`. */
export function gramsOf(content: string): Set<string> {
  const text = content.toLowerCase()
  const grams = new Set<string>()
  for (let i = 0; i + 1 < text.length; i++) grams.add(text.slice(i, i + 2))
  if (text.length > 0) grams.add(text[text.length - 1])
  return grams
}

export type GramQuery =
  /** The empty query: every text holds it. */
  | { kind: 'every' }
  /** One unit: the texts with any key that starts with it. */
  | { kind: 'startingWith'; unit: string }
  /** The texts holding every key; only a two-unit query is answered by that alone. */
  | { kind: 'allOf'; grams: string[]; exact: boolean }

export function gramQuery(query: string): GramQuery {
  const text = query.toLowerCase()
  if (text.length === 0) return { kind: 'every' }
  if (text.length === 1) return { kind: 'startingWith', unit: text }
  const grams = new Set<string>()
  for (let i = 0; i + 1 < text.length; i++) grams.add(text.slice(i, i + 2))
  return { kind: 'allOf', grams: [...grams], exact: text.length === 2 }
}
