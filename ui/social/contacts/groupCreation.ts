// Creating a group belongs to the groups feature; it registers here so that the address book
// and the one-to-one chat settings offer "创建群聊" only once it is there.
import { shallowRef } from 'vue'

/** Opens the member picker; `preselected` are users already chosen (the chat's peer). */
export type GroupCreator = (preselected: readonly number[]) => void

export const groupCreator = shallowRef<GroupCreator | null>(null)

export function registerGroupCreator(creator: GroupCreator): () => void {
  groupCreator.value = creator
  return () => {
    if (groupCreator.value === creator) groupCreator.value = null
  }
}
