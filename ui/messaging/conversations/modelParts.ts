// What this feature takes from the message model.
export { chatType } from '@/messaging/model/chatType'
