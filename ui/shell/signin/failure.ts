// Reading the cause of a refused sign-in: either a response body with its own
// `code` or a transport error from the REST client.
import { RequestError } from '@/net/request'
import { shownCause } from '@/shell/cause'

export function failureCode(error: unknown): unknown {
  if (error instanceof RequestError) {
    const body = error.body as { code?: unknown } | null | undefined
    return body?.code ?? error.status
  }
  return (error as { code?: unknown } | null)?.code
}

export function failureMessage(error: unknown): string {
  return shownCause(error, '未知错误')
}

/** Toast text for a refusal: a fixed text for code 403, otherwise the cause's own message. */
export function refusalText(error: unknown, forbiddenText: string): string {
  return Number(failureCode(error)) === 403 ? forbiddenText : failureMessage(error)
}
