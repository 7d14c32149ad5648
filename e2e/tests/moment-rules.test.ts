import { afterAll, beforeAll, expect, it } from 'vitest'
import { person, rest, until, type Person } from '../support/people'
import { startServer, type RunningServer } from '../support/server'
import { signIn } from '../support/session'

// Moment rules set on another device are in the local rule table after signing in.

let server: RunningServer
let zhang: Person | undefined

beforeAll(async () => {
  server = await startServer({ demo: true })
}, 60_000)

afterAll(async () => {
  await zhang?.browser.close()
  await server?.stop()
})

const storedRules = (p: Person) =>
  p.page.evaluate(
    (db) =>
      new Promise<unknown[]>((done, fail) => {
        const open = indexedDB.open(db)
        open.onerror = () => fail(open.error)
        open.onsuccess = () => {
          const all = open.result.transaction('MomentPermision').objectStore('MomentPermision').getAll()
          all.onsuccess = () => done(all.result)
          all.onerror = () => fail(all.error)
        }
      }),
    `zunoWeb_${p.id}`,
  )

it('lists the rules of the account, each as the client keys it', async () => {
  const other = await signIn(server.url, '13800000001', 'lumo123')
  for (const rule of ['/moment/rule/6/0', '/moment/rule/2/1', '/moment/rule/4/0']) await rest(server.url, other, 'POST', rule)
  await rest(server.url, other, 'DELETE', '/moment/rule/4/0')
  // Somebody else's rules are not the account's.
  await rest(server.url, await signIn(server.url, '13800000002', 'lumo123'), 'POST', '/moment/rule/3/0')

  zhang = await person(server.url, '13800000001')
  const signedIn = zhang
  const rules = await until('the rules stored', async () => {
    const rows = await storedRules(signedIn)
    return rows.length > 0 && rows
  })
  expect(rules).toEqual([
    { id: 21, targetId: 2, type: 1, name: 'Ignored' },
    { id: 60, targetId: 6, type: 0, name: 'Blacked' },
  ])
}, 120_000)
