// Push events of official accounts: "200" a message from the account, "202"–"204" its profile changed.
import { handleMessage } from '@/messaging/model'
import { updateReply } from '@/db'
import { getMicroServer } from '@/net/api/micro'
import type { PushMessage } from '@/net/push/frame'
import { registerEventStep } from '@/push/handlers'
import { bus } from '@/shell/bus'
import { applyProfile, findOfficial } from './accounts'

/** "200": kept only from an account followed here; one that is not leaves no trace. */
async function onAccountMessage(message: PushMessage): Promise<void> {
  if (!(await findOfficial(Number(message.sender)))) return
  await handleMessage(message)
  await updateReply()
}

/** "202"–"204": the followed account is fetched again and an open chat re-reads it. */
async function onProfileChanged(message: PushMessage): Promise<void> {
  const id = Number(message.sender)
  if (!(await findOfficial(id))) return
  const answer = await getMicroServer(id)
  if (answer.code !== 200 || !answer.data) return
  await applyProfile(answer.data)
  bus.emit('updateReply', { chatid: id })
}

export function registerOfficialSteps(): () => void {
  const removals = [registerEventStep(['200'], onAccountMessage), registerEventStep(['202', '203', '204'], onProfileChanged)]
  return () => removals.forEach((remove) => remove())
}
