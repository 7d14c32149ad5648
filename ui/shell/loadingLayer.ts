import { ElLoading } from 'element-plus'
import 'element-plus/es/components/loading/style/css'

export interface LoadingLayer {
  close(): void
}

// Full-screen layer that blocks the page while a sign-in runs.
export function openLoadingLayer(text: string): LoadingLayer {
  const layer = ElLoading.service({ fullscreen: true, lock: true, text })
  return { close: () => layer.close() }
}
