import { expect, it } from 'vitest'
import { freshDatabase } from './database.testing'

function openRaw(name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(name)
    request.onsuccess = () => resolve(request.result)
    request.onerror = () => reject(request.error)
  })
}

it('creates the 24 tables with their keys and unique indexes', async () => {
  const userId = await freshDatabase()
  const db = await openRaw(`zunoWeb_${userId}`)
  try {
    expect(db.version).toBe(1)
    expect([...db.objectStoreNames].sort()).toEqual(
      [
        'Emoticons',
        'EmoticonItems',
        'Groups',
        'Members',
        'GroupRobots',
        'Replys',
        'Messages',
        'Chatappendixs',
        'Disturbs',
        'Officials',
        'OfficialMenus',
        'Organizations',
        'Departments',
        'DepartmentMembers',
        'Users',
        'Friends',
        'OrgRelations',
        'Boths',
        'MomentPermision',
        'News',
        'Calls',
        'Moments',
        'Comments',
        'MomentRecords',
      ].sort(),
    )
    const tx = db.transaction([...db.objectStoreNames], 'readonly')
    const autoIncrement: string[] = []
    const unique: Record<string, string | string[]> = {}
    for (const name of db.objectStoreNames) {
      const store = tx.objectStore(name)
      expect(store.keyPath).toBe('id')
      if (store.autoIncrement) autoIncrement.push(name)
      for (const indexName of store.indexNames) {
        const index = store.index(indexName)
        if (index.unique) unique[name] = index.keyPath
      }
    }
    expect(autoIncrement.sort()).toEqual(['Members', 'Replys', 'Messages', 'Chatappendixs', 'Disturbs', 'MomentPermision', 'Calls'].sort())
    expect(unique).toEqual({
      Members: ['groupId', 'uid'],
      Replys: ['type', 'sender'],
      Messages: 'messageId',
      MomentPermision: ['type', 'targetId'],
    })
  } finally {
    db.close()
  }
})
