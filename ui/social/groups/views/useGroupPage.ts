// The group a page shows, read again when the group changes here or by a push.
import { onBeforeUnmount, ref, shallowRef, watch, type Ref } from 'vue'
import { databaseOpened } from '@/db'
import { currentViewer } from '@/messaging/model'
import { bus } from '@/shell/bus'
import { loadGroupPage, type GroupPage } from './groupPage'

const GROUP_EVENTS = ['refreshGroupMember', 'refreshGroupInfo', 'refreshRobot'] as const

/** `active` tells whether the page is shown (routed pages stay alive between visits). */
export function useGroupPage(groupId: Ref<number>, active: () => boolean = () => true) {
  const page = shallowRef<GroupPage | null>(null)
  const loading = ref(true)
  let reads = 0

  async function read(): Promise<void> {
    const id = groupId.value
    if (!active() || !Number.isInteger(id)) return
    const ticket = ++reads
    await databaseOpened()
    const next = await loadGroupPage(id, currentViewer().id)
    if (ticket !== reads) return
    page.value = next
    loading.value = false
  }

  const reload = () => void read().catch((e: unknown) => console.error('群组加载失败', e))
  const onGroupEvent = ({ id }: { id: number }) => {
    if (Number(id) === groupId.value) reload()
  }

  watch(
    groupId,
    () => {
      page.value = null
      loading.value = true
      reload()
    },
    { immediate: true },
  )
  for (const name of GROUP_EVENTS) bus.on(name, onGroupEvent)
  onBeforeUnmount(() => {
    for (const name of GROUP_EVENTS) bus.off(name, onGroupEvent)
  })

  return { page, loading, reload }
}
