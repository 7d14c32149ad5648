// Failures shown on a page: in Chinese, whatever the platform said.

// Written for users: our own texts and the service's messages are Chinese; platform errors are not.
const CHINESE = /[\u4e00-\u9fff]/

/**
 * The cause of a failure as a page may show it: its message when written for users, else
 * `fallback`, with the original kept in the console.
 */
export function shownCause(error: unknown, fallback: string): string {
  const message = typeof error === 'string' ? error : (error as { message?: unknown } | null)?.message
  if (typeof message === 'string' && CHINESE.test(message)) return message
  console.error(fallback, error)
  return fallback
}
