// The bus events a title-bar search box may publish.
import type { BusEvent, BusEvents, SearchText } from '@/shell/bus'

/** Bus events whose payload is the box's text. */
export type SearchEvent = { [K in BusEvent]: BusEvents[K] extends SearchText ? K : never }[BusEvent]
