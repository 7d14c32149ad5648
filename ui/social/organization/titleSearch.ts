// A title-bar search box bound to some routes and one bus event.
import { h, type Component } from 'vue'
import type { SearchEvent } from './searchEvent'
import TitleSearchBox from './TitleSearchBox.vue'

/** The box for the tool bar: shown on `routes`, publishing `event` as the user types. */
export function titleSearchBox(routes: readonly string[], event: SearchEvent): Component {
  return { name: `TitleSearch-${event}`, render: () => h(TitleSearchBox, { routes, event }) }
}
