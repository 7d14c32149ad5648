// Forwarding records to friends and groups, and sending user cards.
export { forwardOnce, forwardRecord, FORWARD_PROGRESS } from './forwardRecord'
export { buildForward, copyFor, forwardContent, matchAnswer, type ForwardBody, type ForwardCopy } from './copies'
export { CARD_PICK_REQUIRED, sendCards } from './sendCards'
