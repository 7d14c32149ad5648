// The desktop host under test: its own Xvfb, a PulseAudio server whose default source plays a tone,
// and the real lumo-im signed in by a test-only page script, its page events read from its trace.
import { spawn, execFile, type ChildProcess } from 'node:child_process'
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { until } from './people'

const run = promisify(execFile)
const repo = resolve(fileURLToPath(new URL('.', import.meta.url)), '..', '..')

export const hostBinary = () => (process.env.LUMO_HOST_BIN ? resolve(process.env.LUMO_HOST_BIN) : resolve(repo, 'build', 'bin', 'lumo-im'))

export interface Desktop {
  /** A private directory of this desktop, removed with it. */
  dir: string
  /** What every program of this desktop runs with: display, sound server, private home. */
  env: NodeJS.ProcessEnv
  /** The whole screen as a PNG. */
  screenshot(path: string): Promise<void>
  stop(): Promise<void>
}

async function stopProcess(child: ChildProcess): Promise<void> {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return
  const exited = new Promise((done) => child.once('exit', done))
  child.kill('SIGTERM')
  const killer = setTimeout(() => child.kill('SIGKILL'), 5000)
  await exited
  clearTimeout(killer)
}

function startXvfb(): Promise<{ display: string; child: ChildProcess }> {
  // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  })
  return new Promise((done, failed) => {
    let said = ''
    let errors = ''
    child.stderr?.on('data', (chunk: Buffer) => (errors += chunk.toString()))
    ;(child.stdio[3] as NodeJS.ReadableStream).on('data', (chunk: Buffer) => {
      said += chunk.toString()
      if (said.includes('\n')) done({ display: `:${said.trim()}`, child })
    })
    child.once('exit', (code) => failed(new Error(`Xvfb exited (${code}): ${errors}`)))
  })
}

const TONE_RATE = 44100
const TONE_SECONDS = 120

/** 440 Hz at half scale, 16-bit mono. */
function tone(seconds: number): Buffer {
  const samples = Buffer.alloc(seconds * TONE_RATE * 2)
  for (let i = 0; i < seconds * TONE_RATE; i++)
    samples.writeInt16LE(Math.round(16384 * Math.sin((2 * Math.PI * 440 * i) / TONE_RATE)), i * 2)
  return samples
}

/** Xvfb, and PulseAudio whose default microphone hears a 440 Hz tone played into its null sink. */
export async function startDesktop(): Promise<Desktop> {
  const work = await mkdtemp(join(tmpdir(), 'lumo-e2e-desktop-'))
  const children: ChildProcess[] = []
  const stop = async () => {
    for (const child of children.reverse()) await stopProcess(child)
    await rm(work, { recursive: true, force: true })
  }
  try {
    const xvfb = await startXvfb()
    children.push(xvfb.child)
    const pulseDir = join(work, 'pulse')
    await mkdir(pulseDir)
    await mkdir(join(work, 'runtime'), { mode: 0o700 })
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      DISPLAY: xvfb.display,
      HOME: join(work, 'home'),
      XDG_DATA_HOME: join(work, 'data'),
      XDG_CACHE_HOME: join(work, 'cache'),
      XDG_CONFIG_HOME: join(work, 'config'),
      XDG_RUNTIME_DIR: join(work, 'runtime'),
      PULSE_RUNTIME_PATH: pulseDir,
      PULSE_SERVER: `unix:${pulseDir}/native`,
    }
    delete env.DBUS_SESSION_BUS_ADDRESS
    const pulse = spawn(
      'pulseaudio',
      [
        '-n',
        '--daemonize=no',
        '--exit-idle-time=-1',
        '--use-pid-file=no',
        `--load=module-native-protocol-unix socket=${pulseDir}/native auth-anonymous=1`,
        '--load=module-null-sink sink_name=lumo_null',
        // Engines do not offer a monitor as a microphone; a source remapped from it they do.
        '--load=module-remap-source master=lumo_null.monitor source_name=lumo_mic',
      ],
      { env, stdio: 'ignore' },
    )
    children.push(pulse)
    await until(
      'the sound server',
      () =>
        run('pactl', ['info'], { env }).then(
          () => true,
          () => false,
        ),
      20_000,
    )
    await run('pactl', ['set-default-source', 'lumo_mic'], { env })
    // A tone played into the sink, in the sound server's own time: module-sine-source runs ahead of
    // the clock, and WebKit then receives it in bursts with silence between.
    const player = spawn('pacat', ['--playback', '-d', 'lumo_null', '--format=s16le', `--rate=${TONE_RATE}`, '--channels=1'], {
      env,
      stdio: ['pipe', 'ignore', 'ignore'],
    })
    children.push(player)
    player.stdin?.on('error', () => {}) // closed when the desktop stops
    player.stdin?.end(tone(TONE_SECONDS))
    const screenshot = async (path: string) => {
      const grab = [
        'import sys, gi',
        "gi.require_version('Gdk', '3.0')",
        'from gi.repository import Gdk',
        'root = Gdk.get_default_root_window()',
        "Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], 'png', [], [])",
      ].join('\n')
      await run('/usr/bin/python3', ['-c', grab, path], { env })
    }
    return { dir: work, env, screenshot, stop }
  } catch (e) {
    await stop()
    throw e
  }
}

export interface RunningHost {
  /** Waits for the page event `name` and answers its payload; an "e2e-failed" event throws. */
  pageEvent(name: string, ms?: number): Promise<unknown>
  /** A real mouse click (xdotool) at a point of the main window's page. */
  click(at: { x: number; y: number }): Promise<void>
  stop(): Promise<void>
}

/** The real host on `desktop`, talking to `apiBase`, with a test-only page script. */
export async function startHost(desktop: Desktop, apiBase: string, pageScript: string): Promise<RunningHost> {
  const trace = join(desktop.dir, 'host-trace.log')
  let log = ''
  const child = spawn(hostBinary(), [], {
    env: { ...desktop.env, LUMO_API_BASE: apiBase, LUMO_HOST_TEST_SCRIPT: pageScript, LUMO_HOST_TRACE: trace },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  const keep = (chunk: Buffer) => (log = (log + chunk.toString()).slice(-4000))
  child.stdout?.on('data', keep)
  child.stderr?.on('data', keep)
  let notStarted: Error | null = null
  child.once('error', (e) => (notStarted = new Error(`lumo-im (${hostBinary()}) did not start: ${e.message}`)))
  const events = async () => {
    const text = await readFile(trace, 'utf8').catch(() => '')
    return text.split('\n').flatMap((line) => {
      const m = / page-event (\S+) (.*)$/.exec(line)
      return m ? [{ name: m[1], payload: JSON.parse(m[2]) as unknown }] : []
    })
  }
  return {
    async pageEvent(name, ms = 90_000) {
      const event = await until(
        `the host's page event ${name}`,
        async () => {
          if (notStarted) throw notStarted
          if (child.exitCode !== null) throw new Error(`lumo-im exited (${child.exitCode}): ${log}`)
          const seen = await events()
          const failed = seen.find((e) => e.name === 'e2e-failed')
          if (failed) throw new Error(`the host page failed: ${String(failed.payload)}`)
          return seen.find((e) => e.name === name)
        },
        ms,
      )
      return event.payload
    },
    async click({ x, y }) {
      const xdotool = async (...args: string[]) => (await run('xdotool', args, { env: desktop.env })).stdout.trim()
      // The app's windows are named for it; the sign-in window is gone by now.
      const named = (await xdotool('search', '--onlyvisible', '--name', 'Lumo')).split('\n')
      const titles = await Promise.all(named.map((id) => xdotool('getwindowname', id)))
      const window = named.find((_, i) => !titles[i].includes('登录'))
      if (!window) throw new Error(`no main window among ${titles.join(', ')}`)
      const origin = Object.fromEntries((await xdotool('getwindowgeometry', '--shell', window)).split('\n').map((line) => line.split('=')))
      await xdotool('mousemove', String(Number(origin.X) + x), String(Number(origin.Y) + y), 'click', '1')
    },
    stop: () => stopProcess(child),
  }
}
