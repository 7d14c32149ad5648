// The third-party packages a build ships, with their licences: the bundle says which packages it
// holds, the lock file says which version and licence each one is.
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { join, sep } from 'node:path'

export interface ShippedPackage {
  name: string
  version: string
  licence: string
  text: string
}

interface LockEntry {
  name?: string
  version?: string
  license?: string
}

/** `node_modules/a/node_modules/@s/b/dist/x.js` → `node_modules/a/node_modules/@s/b`, the package's lock key. */
export function lockKeyOf(path: string): string | null {
  const parts = path.split('/')
  const last = parts.lastIndexOf('node_modules')
  if (last < 0 || last + 1 >= parts.length) return null
  const length = parts[last + 1].startsWith('@') ? 2 : 1
  if (last + length >= parts.length) return null
  return parts.slice(0, last + 1 + length).join('/')
}

const nameOf = (key: string) => key.slice(key.lastIndexOf('node_modules/') + 'node_modules/'.length)

/**
 * One row per package of the lock file that the given module paths (relative to the lock file's
 * folder) come from, sorted by name. `licenceText` reads the licence file of a package folder.
 */
export function shippedPackages(lockText: string, modulePaths: Iterable<string>, licenceText: (key: string) => string): ShippedPackage[] {
  const lock = JSON.parse(lockText) as { packages?: Record<string, LockEntry> }
  const entries = lock.packages ?? {}
  const keys = new Set<string>()
  for (const path of modulePaths) {
    const key = lockKeyOf(path)
    if (key && entries[key]) keys.add(key)
  }
  return [...keys]
    .map((key) => ({
      name: entries[key].name ?? nameOf(key),
      version: entries[key].version ?? '',
      licence: entries[key].license ?? '未注明',
      text: licenceText(key),
    }))
    .sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version))
}

const LICENCE_FILE = /^(licen[cs]e|copying)(\.(md|txt|markdown))?$/i

/** The text of the first licence file in a package folder, or '' when it has none. */
export function licenceFileText(root: string): (key: string) => string {
  return (key) => {
    const dir = join(root, key)
    if (!existsSync(dir)) return ''
    const file = readdirSync(dir).find((name) => LICENCE_FILE.test(name))
    return file ? readFileSync(join(dir, file), 'utf8') : ''
  }
}

/**
 * A bundle's module id from its outermost `node_modules` on (the folder may be a link, so the id
 * can lie elsewhere), or null for the app's own modules.
 */
export function packagePathOf(id: string): string | null {
  const path = id.split('?')[0].split(sep).join('/')
  const at = path.indexOf('/node_modules/')
  return at < 0 ? null : path.slice(at + 1)
}
