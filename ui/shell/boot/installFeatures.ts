// Every feature registers its hooks, slots and handlers here, in this order.
import { registerDatabaseHooks } from '@/db'
import { installMessageModel } from '@/messaging/model'
import { installConversations } from '@/messaging/conversations'
import { installComposer } from '@/messaging/composer'
import { installHistory } from '@/messaging/history'
import { installNotifications } from '@/messaging/notifications'
import { installCalls } from '@/calls'
import { installOrganization } from '@/social/organization'
import { installPush } from '@/push/connectSocket'
import { installContacts } from '@/social/contacts'
import { installGroups } from '@/social/groups'
import { installOfficials } from '@/social/officials'
import { installMoments } from '@/social/moments'
import { installFavorites } from '@/social/favorites'
import { installSettings } from '@/social/settings'
import { shareWithOtherWindows } from '../otherWindows'

export function installFeatures(): void {
  registerDatabaseHooks()
  installMessageModel()
  installConversations()
  installComposer()
  installHistory()
  installNotifications()
  installCalls()
  installContacts()
  installGroups()
  installOfficials()
  installMoments()
  installFavorites()
  installOrganization()
  installSettings()
  installPush()
  shareWithOtherWindows()
}
