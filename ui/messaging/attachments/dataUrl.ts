// Data URLs to files and back.

/** A data URL as a file named `name` + "." + MIME subtype, of that MIME type. */
export function base64toFile(dataUrl: string, name = 'file'): File {
  const comma = dataUrl.indexOf(',')
  if (!dataUrl.startsWith('data:') || comma < 0) throw new Error(`not a data URL: ${dataUrl.slice(0, 32)}`)
  const head = dataUrl.slice(5, comma)
  const body = dataUrl.slice(comma + 1)
  const type = head.split(';')[0] || 'text/plain'
  let bytes: Uint8Array<ArrayBuffer>
  if (head.endsWith(';base64')) {
    const binary = atob(body)
    bytes = new Uint8Array(binary.length)
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  } else {
    bytes = new TextEncoder().encode(decodeURIComponent(body))
  }
  const subtype = type.split('/')[1] ?? 'bin'
  return new File([bytes], `${name}.${subtype}`, { type })
}

export function readDataUrl(file: Blob): Promise<string> {
  return new Promise((done, failed) => {
    const reader = new FileReader()
    reader.onload = () => done(String(reader.result))
    reader.onerror = () => failed(new Error(`文件读取失败：${String(reader.error?.message ?? '')}`, { cause: reader.error }))
    reader.readAsDataURL(file)
  })
}
