// The send pipeline shared by the composer and attachments: the local record, its REST send and the answer's effect.
export {
  deliver,
  isMuted,
  isRemoved,
  localRecord,
  registerSentRecordEntry,
  resend,
  sendNew,
  storeLocal,
  type Author,
  type Conversation,
  type DeliveryResult,
  type Extras,
  type LocalSend,
  type Postdata,
} from './outgoing'
