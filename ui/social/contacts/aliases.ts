// My alias for a friend: kept on the user rows, in this sign-in's alias map and on the conversation.
import { BothService, FriendService, updateReply, UserService } from '@/db'
import { editReply } from '@/messaging/conversations'
import { store } from '@/shell/store'
import { me } from './session'

export async function rememberAlias(id: number, alias: string): Promise<void> {
  for (const service of [UserService, FriendService, BothService]) {
    if (await service.getTotals({ id })) await service.editData(id, { alias })
  }
  store.commit('user/SET_ALIAS', { ...store.state.user.aliasMap, [String(id)]: alias })
  await editReply({ sender: id, type: 'chat', receiver: me() }, { alias })
  await updateReply()
}
