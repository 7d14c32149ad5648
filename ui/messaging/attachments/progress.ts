import { ElLoading } from 'element-plus'
import 'element-plus/es/components/loading/style/css'

export interface Progress {
  close(): void
}

/** Full-screen progress layer while attachments are prepared. */
export function showProgress(text: string): Progress {
  const layer = ElLoading.service({ fullscreen: true, lock: true, text })
  return { close: () => layer.close() }
}
