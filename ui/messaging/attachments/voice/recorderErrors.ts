// What the user is told when the recorder fails, by the engine's error name or message.
import { toast, type ToastKind } from '@/shell/feedback'

export const NO_PERMISSION = '未获得麦克风权限，请在系统设置中允许访问麦克风'
export const NO_DEVICE = '未检测到可用的麦克风设备'
export const RECORDING_FAILED = '录音失败，请稍后重试'

export function recorderErrorNotice(error: Error): { kind: ToastKind; text: string } {
  // Engines put the DOMException's kind in its name and sometimes only in its message.
  const said = `${error.name} ${error.message}`
  if (/NotAllowed|Permission|denied/i.test(said)) return { kind: 'warning', text: NO_PERMISSION }
  if (/NotFound|DevicesNotFound|Requested device not found/i.test(said)) return { kind: 'warning', text: NO_DEVICE }
  return { kind: 'error', text: RECORDING_FAILED }
}

export function showRecorderError(error: Error): void {
  console.error('录音失败', error)
  const { kind, text } = recorderErrorNotice(error)
  toast(kind, text)
}
