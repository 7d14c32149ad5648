// The file name a package is saved under: the last segment of its address, else one made from the version.
export function artifactName(url: string, version: string): string {
  const fallback = `zuno-${version}-update`
  let path: string
  try {
    path = new URL(url).pathname
  } catch {
    return fallback
  }
  const segment = path
    .split('/')
    .filter((s) => s !== '')
    .pop()
  if (!segment) return fallback
  try {
    return decodeURIComponent(segment)
  } catch {
    return segment
  }
}
