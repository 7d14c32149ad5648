// See calls-engine.sh. The calling side is always Chromium with its fake camera and microphone;
// the answering side is the host's engine or another Chromium, alternately, BENCH_RUNS times each.
// Signalling goes through this script. Reported: medians, and the engine's figures as ratios of
// Chromium's in the same run. BENCH_TRACE=1 prints the engine's events of each call, in ms after its
// answer.
import { spawn, execFileSync } from 'node:child_process'
import { readdirSync, readFileSync } from 'node:fs'
import { createInterface } from 'node:readline'
import { join } from 'node:path'
import { root, withChromium } from './support/chromium.mjs'

const RUNS = Number(process.env.BENCH_RUNS ?? 3)
const CALL_SECONDS = Number(process.env.BENCH_CALL_SECONDS ?? 10)
const build = process.env.BUILD ?? join(root, 'build')
const enginePeer = join(build, 'bin', 'lumo-rtc-peer')
const FAKE_MEDIA = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required']
const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())

/** CPU seconds used so far by these processes and their children that have ended. */
function cpuSeconds(pids) {
  let ticks = 0
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
      ticks += Number(fields[11]) + Number(fields[12])
    } catch {
      // gone meanwhile
    }
  }
  return ticks / TICKS
}

/** The process tree under `pid` (a browser's renderers, GPU and network processes). */
function tree(pid) {
  const out = [pid]
  for (let i = 0; i < out.length; i++) {
    try {
      const children = readFileSync(`/proc/${out[i]}/task/${out[i]}/children`, 'utf8').trim()
      if (children) out.push(...children.split(' ').map(Number))
    } catch {
      // gone meanwhile
    }
  }
  return out
}

/** The main process of the browser with this profile (its command line names the profile). */
function browserPid(profile) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')
      if (args.includes(`--user-data-dir=${profile}`) && !args.some((a) => a.startsWith('--type='))) return Number(entry)
    } catch {
      // gone meanwhile
    }
  }
  return null
}

// In a page: the caller's or answerer's peer connection with the fake camera, the first remote frame's time.
const PAGE = `
window.setUp = async (role) => {
  const media = await navigator.mediaDevices.getUserMedia({ audio: true, video: { width: 640, height: 480, frameRate: 30 } })
  const pc = new RTCPeerConnection()
  window.pc = pc
  for (const t of media.getTracks()) pc.addTrack(t, media)
  pc.onicecandidate = (e) => window.sendCandidate(e.candidate ? e.candidate.toJSON() : null)
  pc.ontrack = (e) => {
    if (e.track.kind !== 'video' || window.video) return
    const video = document.createElement('video')
    window.video = video
    video.muted = true
    video.srcObject = e.streams[0]
    video.requestVideoFrameCallback(() => window.firstFrame())
    video.play()
    document.body.append(video)
  }
}
`

async function chromiumPeer(context) {
  const page = await context.newPage()
  // Capture needs a secure context: localhost is one.
  await page.route('http://localhost/call', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>call</title>' }))
  await page.goto('http://localhost/call')
  const candidates = []
  let onCandidate = (c) => candidates.push(c)
  let frameAt = null
  await page.exposeFunction('sendCandidate', (c) => onCandidate(c))
  await page.exposeFunction('firstFrame', () => (frameAt ??= Date.now()))
  await page.evaluate(PAGE)
  await page.evaluate(() => window.setUp())
  return {
    page,
    candidates: (send) => {
      candidates.splice(0).forEach(send)
      onCandidate = send
    },
    offer: () => page.evaluate(async () => (await window.pc.setLocalDescription(), window.pc.localDescription.sdp)),
    answer: (sdp) =>
      page.evaluate(async (sdp) => {
        await window.pc.setRemoteDescription({ type: 'offer', sdp })
        await window.pc.setLocalDescription()
        return window.pc.localDescription.sdp
      }, sdp),
    takeAnswer: (sdp) => page.evaluate((sdp) => window.pc.setRemoteDescription({ type: 'answer', sdp }), sdp),
    addCandidate: (c) => page.evaluate((c) => (c ? window.pc.addIceCandidate(c) : undefined), c),
    firstFrame: () => frameAt,
  }
}

function engine() {
  const child = spawn(enginePeer, ['--audio', '--video'], { stdio: ['pipe', 'pipe', 'inherit'] })
  const waiting = []
  const seen = []
  createInterface({ input: child.stdout }).on('line', (line) => {
    const event = { ...JSON.parse(line), at: Date.now() }
    seen.push(event)
    for (const w of waiting.splice(0)) w()
  })
  const next = (test) =>
    new Promise((resolve, reject) => {
      const look = () => {
        const failed = seen.find((e) => e.event === 'error')
        if (failed) return reject(new Error(`lumo-rtc-peer: ${failed.message}`))
        const found = seen.find(test)
        if (found) return resolve(found)
        waiting.push(look)
      }
      look()
    })
  const send = (message) => child.stdin.write(JSON.stringify(message) + '\n')
  return { child, seen, next, send }
}

async function until(what, probe, ms = 30_000) {
  const end = Date.now() + ms
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 20))
  }
}

async function callEngine(caller) {
  const peer = engine()
  try {
    await peer.next((e) => e.event === 'ready')
    const offer = await caller.offer()
    peer.send({ cmd: 'answer', sdp: offer })
    const answer = await peer.next((e) => e.event === 'description' && e.type === 'answer')
    const answeredAt = answer.at
    await caller.takeAnswer(answer.sdp)
    caller.candidates((c) => peer.send({ cmd: 'candidate', candidate: c?.candidate ?? '', sdpMid: c?.sdpMid ?? null, sdpMLineIndex: c?.sdpMLineIndex ?? null }))
    for (let i = 0; ; i++) {
      const events = peer.seen.filter((e) => e.event === 'candidate')
      for (const e of events.slice(0)) if (!e.sent) ((e.sent = true), await caller.addCandidate(e.candidate))
      if (peer.seen.some((e) => e.event === 'frame')) break
      await new Promise((r) => setTimeout(r, 10))
      if (i > 3000) throw new Error('the engine never decoded a frame')
    }
    const frame = peer.seen.find((e) => e.event === 'frame')
    if (process.env.BENCH_TRACE) console.log(peer.seen.filter((e) => e.event !== 'candidate').map((e) => `${e.at - answeredAt} ${e.event} ${JSON.stringify(e.states ?? e.track?.kind ?? '')}`).join('\n'))
    const start = cpuSeconds([peer.child.pid])
    await new Promise((r) => setTimeout(r, CALL_SECONDS * 1000))
    const cpu = (cpuSeconds([peer.child.pid]) - start) / CALL_SECONDS
    await until('the caller to see the engine', () => caller.firstFrame())
    return { setupMs: frame.at - answeredAt, cpu }
  } finally {
    peer.send({ cmd: 'quit' })
    peer.child.kill()
  }
}

async function callChromium(caller, answererContext, answererPid) {
  const answerer = await chromiumPeer(answererContext)
  try {
    caller.candidates((c) => answerer.addCandidate(c))
    answerer.candidates((c) => caller.addCandidate(c))
    const offer = await caller.offer()
    const answer = await answerer.answer(offer)
    const answeredAt = Date.now()
    await caller.takeAnswer(answer)
    const frameAt = await until('the answering browser\'s first frame', () => answerer.firstFrame())
    const pids = tree(answererPid)
    const start = cpuSeconds(pids)
    await new Promise((r) => setTimeout(r, CALL_SECONDS * 1000))
    const cpu = (cpuSeconds(pids) - start) / CALL_SECONDS
    return { setupMs: frameAt - answeredAt, cpu }
  } finally {
    await answerer.page.close()
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

const results = { engine: [], chromium: [] }
await withChromium(async (callerContext) => {
  await withChromium(async (answererContext, profile) => {
    const answererPid = browserPid(profile)
    if (answererPid === null) throw new Error('the answering browser\'s process is not known')
    for (let run = 0; run < RUNS; run++) {
      for (const side of run % 2 === 0 ? ['engine', 'chromium'] : ['chromium', 'engine']) {
        const caller = await chromiumPeer(callerContext)
        try {
          results[side].push(side === 'engine' ? await callEngine(caller) : await callChromium(caller, answererContext, answererPid))
        } finally {
          await caller.page.close()
        }
      }
    }
  }, { args: FAKE_MEDIA })
}, { args: FAKE_MEDIA })

const figures = (side) => ({ setupMs: median(results[side].map((r) => r.setupMs)), cpu: median(results[side].map((r) => r.cpu)) })
const e = figures('engine')
const c = figures('chromium')
console.log(`call set-up, answer to first remote frame (median of ${RUNS}): engine ${e.setupMs} ms, Chromium ${c.setupMs} ms: ${(e.setupMs / c.setupMs).toFixed(2)}×`)
console.log(`CPU of the answering side during ${CALL_SECONDS} s of 640×480 video (median): engine ${(e.cpu * 100).toFixed(1)} %, Chromium ${(c.cpu * 100).toFixed(1)} % of a core: ${(e.cpu / c.cpu).toFixed(2)}×`)
console.log(`runs: engine ${JSON.stringify(results.engine)} chromium ${JSON.stringify(results.chromium)}`)
