// How a user is named: my alias for them (this sign-in's, then the stored one), else their own name.
import type { Row } from '@/db'

export function displayName(user: Readonly<Row>, aliasMap: Readonly<Record<string, string>> = {}): string {
  return String(aliasMap[String(user.id)] || user.alias || user.name || '')
}

/** The organization line of a contact row: organization, department and title joined by "-". */
export function organizationLine(user: Readonly<Row>): string {
  const parts = [user.organizationName, user.departName, user.title].filter((p) => typeof p === 'string' && p !== '')
  return parts.join('-')
}

/** Stored telephones carry the country prefix; searches and copies use the local number. */
export const COUNTRY_PREFIX = '+86'

export function localNumber(telephone: unknown): string {
  const text = String(telephone ?? '')
  return text.startsWith(COUNTRY_PREFIX) ? text.slice(COUNTRY_PREFIX.length) : text
}
