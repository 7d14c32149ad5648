import { Loading } from '@element-plus/icons-vue'
import { ElIcon, ElMessage, ElMessageBox } from 'element-plus'
import { defineComponent, h } from 'vue'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'

// Toasts and modal dialogs of the UI kit, in the few shapes the client uses.

export type ToastKind = 'success' | 'error' | 'warning' | 'info'

export function toast(kind: ToastKind, message: string, duration = 3000): void {
  ElMessage({ type: kind, message, duration, grouping: true })
}

export interface ConfirmOptions {
  title: string
  message: string
  confirmText: string
  // null: the action button is the only one (the close box still cancels).
  cancelText?: string | null
  kind?: ToastKind
}

// Resolves true when the action button was chosen, false on cancel or close.
export async function confirmDialog(options: ConfirmOptions): Promise<boolean> {
  try {
    await ElMessageBox.confirm(options.message, options.title, {
      confirmButtonText: options.confirmText,
      cancelButtonText: options.cancelText ?? '取消',
      showCancelButton: options.cancelText !== null,
      type: options.kind ?? 'warning',
      confirmButtonClass: 'el-button--danger',
    })
    return true
  } catch {
    return false
  }
}

// A modal without close box whose single button resolves it.
export async function noticeModal(title: string, message: string, buttonText = '确定'): Promise<void> {
  await ElMessageBox.alert(message, title, {
    confirmButtonText: buttonText,
    showClose: false,
    closeOnClickModal: false,
    closeOnPressEscape: false,
    type: 'warning',
  })
}

const SpinningIcon = defineComponent(() => () => h(ElIcon, { class: 'is-loading' }, () => h(Loading)))

export interface LoadingToast {
  close(): void
}

// A toast with a spinning icon that stays until closed, at most `maxMs`; the page stays usable.
export function loadingToast(message: string, maxMs: number): LoadingToast {
  const handle = ElMessage({ message, duration: maxMs, icon: SpinningIcon })
  return { close: () => handle.close() }
}
