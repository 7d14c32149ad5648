// `on<type>` properties on an EventTarget class, as the DOM has them: the handler keeps the place
// among the listeners where it was first set, and setting null silences it.
type Handler = ((event: Event) => unknown) | null

export function defineEventHandlers(target: { prototype: EventTarget }, types: readonly string[]): void {
  for (const type of types) {
    const slot = Symbol(`on${type}`)
    type Holder = EventTarget & { [slot]?: { handler: Handler } }
    Object.defineProperty(target.prototype, `on${type}`, {
      configurable: true,
      enumerable: true,
      get(this: Holder): Handler {
        return this[slot]?.handler ?? null
      },
      set(this: Holder, handler: Handler) {
        const next = typeof handler === 'function' ? handler : null
        const held = this[slot]
        if (held) {
          held.handler = next
          return
        }
        if (!next) return
        const box = { handler: next as Handler }
        this[slot] = box
        this.addEventListener(type, (event) => box.handler?.call(this, event))
      },
    })
  }
}
