// The call window's controller, handed from the call host to the window's parts.
import { inject, provide, type InjectionKey } from 'vue'
import type { CallWindow } from './callWindow'

const callWindowKey: InjectionKey<CallWindow> = Symbol('callWindow')

export function provideCallWindow(calls: CallWindow): void {
  provide(callWindowKey, calls)
}

export function useCallWindow(): CallWindow {
  const calls = inject(callWindowKey, null)
  if (!calls) throw new Error('通话窗口缺少控制器')
  return calls
}
