// Updates: the check after start and on request, the offer, the download dialog.
import { defineComponent, h, onBeforeUnmount, onMounted } from 'vue'
import { registerHooks } from '../hooks'
import { registerOverlay } from '../slots'
import { promptUpdateCheck } from './check'
import { scheduleStartupUpdateCheck } from './startupCheck'
import UpdateLayer from './UpdateLayer.vue'

export { promptUpdateCheck } from './check'
export { startDownload } from './download'
export { artifactName } from './artifact'
export { formatBytes } from './format'
export { updateLayer } from './updateLayer'
export type { UpdateInfo, DownloadProgress } from './types'

// Mounted with the application shell: shows the update layers and starts the check after start.
const UpdateOverlay = defineComponent({
  name: 'UpdateOverlay',
  setup() {
    let stop = () => {}
    onMounted(() => {
      stop = scheduleStartupUpdateCheck()
    })
    onBeforeUnmount(() => stop())
    return () => h(UpdateLayer)
  },
})

export function installUpdates(): void {
  registerHooks({ promptUpdateCheck: () => promptUpdateCheck() })
  registerOverlay(UpdateOverlay)
}
