// Thin wrapper over the web view's local storage. Text is stored as is,
// everything else as JSON text.

// The close dialog's remembered choice; the settings page forgets it to bring the dialog back.
export const CLOSE_ACTION_KEY = 'zuno_close_action'

export const Storage = {
  set(key: string, value: unknown): void {
    localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value))
  },
  get(key: string): string | null {
    return localStorage.getItem(key)
  },
  getJSON<T>(key: string, fallback: T): T {
    const text = localStorage.getItem(key)
    if (text === null) return fallback
    try {
      return JSON.parse(text) as T
    } catch {
      return fallback
    }
  },
  del(key: string): void {
    localStorage.removeItem(key)
  },
}
