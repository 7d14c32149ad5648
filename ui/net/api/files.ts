import { siteinfo } from '@/shell/siteinfo'
import { request, UPLOAD_TIMEOUT } from '../request'
import type { ApiResponse, UploadSignature } from '../types'

// `token` is sent when given (registration uploads before a session exists).
export const uploadSignature = (bucket: string, name: string, token?: string) =>
  request<ApiResponse<UploadSignature>>({
    url: '/file/upload/sign',
    method: 'get',
    params: { bucket, name },
    headers: token ? { 'access-token': token } : undefined,
  })

// Signed form upload: ask the service for a signature, then post the form to
// the host it names. A refused signature uploads nothing.
export async function uploadFile(bucket: string, file: Blob, name: string, token?: string): Promise<unknown> {
  const signed = await uploadSignature(bucket, name, token)
  if (signed.code !== 200) return undefined

  const form = new FormData()
  for (const [key, value] of Object.entries(signed.data.parameters)) form.append(key, value)
  form.append('file', file)
  return request({ url: signed.data.host, method: 'post', data: form, timeout: UPLOAD_TIMEOUT })
}

export function fileUrl(bucket: string, name: string): string {
  return `${siteinfo.baseUrl}/file/${bucket}/${name}`
}
