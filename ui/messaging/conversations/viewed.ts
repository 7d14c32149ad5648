// Whether the chat page currently shows the conversation a message belongs to.

export interface RouteQuery {
  id?: unknown
  action?: unknown
}

export interface ViewedProbe {
  action?: unknown
  sender?: unknown
}

const same = (a: unknown, b: unknown) => a !== undefined && a !== null && String(a) === String(b)

/**
 * "Viewed": the route's action and id equal the message's action and sender. Robot
 * messages (action 4) count as viewed in their open group, so only the id is compared.
 */
export function isViewed(message: ViewedProbe, route: RouteQuery, robotByIdOnly = false): boolean {
  if (!same(route.id, message.sender)) return false
  if (robotByIdOnly && String(message.action) === '4') return true
  return same(route.action, message.action)
}
