// Group avatar benchmark: 200 group conversations of nine members each in headless Chromium, the
// members' avatars served by lumo-server. The conversation list's first paint with group mosaics
// against the same list of one-to-one entries, the time until all 200 mosaics are made against
// loading the same avatars as plain images, and the list shown again from the cache.
import { spawn } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { root, runInUiPage } from './support/chromium.mjs'

const conversations = Number(process.env.BENCH_GROUPS ?? 200)
const rounds = Number(process.env.BENCH_ROUNDS ?? 3)
const RATIO_LIMIT = 1.5
const binary = process.env.LUMO_SERVER_BIN ?? join(process.env.BUILD ?? join(root, 'build'), 'bin', 'lumo-server')

/** A lumo-server on a free port with an empty data folder: it draws a default avatar for every user id. */
async function startServer() {
  const data = await mkdtemp(join(tmpdir(), 'lumo-bench-avatars-'))
  const child = spawn(resolve(binary), ['--listen', '127.0.0.1:0', '--data', data], { stdio: ['ignore', 'pipe', 'inherit'] })
  const url = await new Promise((done, fail) => {
    let out = ''
    child.stdout.on('data', (chunk) => {
      out += chunk
      const ready = /listening on (http:\/\/\S+)/.exec(out)
      if (ready) done(ready[1])
    })
    child.once('exit', (code) => fail(new Error(`lumo-server (${binary}) exited early (${code})`)))
  })
  const stop = async () => {
    if (child.exitCode === null) await new Promise((done) => (child.once('exit', done), child.kill('SIGTERM')))
    await rm(data, { recursive: true, force: true })
  }
  return { url, stop }
}

const server = await startServer()
let r
try {
  r = await runInUiPage('group-avatars.page.ts', [conversations, rounds], { production: true, proxy: { '/file': server.url } })
} finally {
  await server.stop()
}
const f = (v) => `${v.toFixed(1)} ms`
const ratio = r.groupsPaintMs / r.chatsPaintMs
console.log(`group avatars: ${r.conversations} group conversations of 9 members (medians of ${rounds})`)
console.log(`  first paint of the list, groups:          ${f(r.groupsPaintMs)}   same list of one-to-one entries: ${f(r.chatsPaintMs)}   ratio ${ratio.toFixed(2)}x   limit ${RATIO_LIMIT}x: ${ratio <= RATIO_LIMIT ? 'met' : 'NOT met'}`)
console.log(`    mosaics still placeholders at that paint: ${r.placeholdersAtPaint} of ${r.conversations}`)
console.log(`  all ${r.conversations} mosaics made (from mount):        ${f(r.allMadeMs)}   the same ${r.conversations * 9} avatars loaded as plain images at once: ${f(r.rawLoadMs)}   ratio ${(r.allMadeMs / r.rawLoadMs).toFixed(2)}x`)
console.log(`  list shown again: ${f(r.againPaintMs)}, ${r.shownAgain} mosaics in its first paint, ${r.drawnAgain} drawn again`)
