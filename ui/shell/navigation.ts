import type { Router } from 'vue-router'

// Lets window helpers fall back to routes without importing the router module.
let current: Router | null = null

export function bindRouter(router: Router): void {
  current = router
}

export function navigate(path: string): Promise<unknown> {
  if (!current) return Promise.reject(new Error(`路由尚未就绪，无法前往 ${path}`))
  return current.push(path)
}
