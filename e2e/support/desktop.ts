import { execFile, spawn, type ChildProcess } from 'node:child_process'
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { until } from './people'

// A private desktop for the real host: an X server (Xvfb), a D-Bus session and a sound server
// (PulseAudio with a null sink whose default microphone hears a 440 Hz tone played into that sink),
// each its own process, stopped together.

const run = promisify(execFile)

export interface Desktop {
  /** A private directory of this desktop, removed with it. */
  dir: string
  /** What every program of this desktop runs with: display, bus, sound server, private home. */
  env: NodeJS.ProcessEnv
  /** The whole screen as a PNG: the host's windows with their native views. */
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

/** The first line a starting program writes on `stream`: what it tells once it is ready. */
function firstLine(child: ChildProcess, stream: NodeJS.ReadableStream | null | undefined, what: string): Promise<string> {
  return new Promise((done, failed) => {
    if (!stream) return failed(new Error(`${what}: no output to read`))
    let said = ''
    let errors = ''
    child.stderr?.on('data', (chunk: Buffer) => (errors += chunk.toString()))
    stream.on('data', (chunk: Buffer) => {
      said += chunk.toString()
      if (said.includes('\n')) done(said.slice(0, said.indexOf('\n')).trim())
    })
    child.once('exit', (code) => failed(new Error(`${what} exited (${code}): ${errors}`)))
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

export async function startDesktop(): Promise<Desktop> {
  const work = await mkdtemp(join(tmpdir(), 'lumo-e2e-desktop-'))
  const children: ChildProcess[] = []
  const stop = async () => {
    for (const child of children.reverse()) await stopProcess(child)
    await rm(work, { recursive: true, force: true })
  }
  try {
    // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    })
    children.push(xvfb)
    const display = `:${await firstLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream, 'Xvfb')}`
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], { stdio: ['ignore', 'pipe', 'pipe'] })
    children.push(bus)
    const busAddress = await firstLine(bus, bus.stdout, 'dbus-daemon')

    const pulseDir = join(work, 'pulse')
    await mkdir(pulseDir)
    await mkdir(join(work, 'runtime'), { mode: 0o700 })
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      HOME: join(work, 'home'),
      XDG_DATA_HOME: join(work, 'data'),
      XDG_CACHE_HOME: join(work, 'cache'),
      XDG_CONFIG_HOME: join(work, 'config'),
      XDG_RUNTIME_DIR: join(work, 'runtime'),
      PULSE_RUNTIME_PATH: pulseDir,
      PULSE_SERVER: `unix:${pulseDir}/native`,
    }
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

/**
 * The sound server's streams now playing (sink inputs) and recording (source outputs), the
 * desktop's own tone player left out.
 */
export async function soundStreams(desktop: Desktop): Promise<{ playing: number; recording: number }> {
  const count = async (kind: string) => {
    const { stdout } = await run('pactl', ['list', kind], { env: desktop.env })
    return stdout.split(/\n(?=\S)/).filter((block) => block.trim() && !/application\.process\.binary = "pacat"/.test(block)).length
  }
  return { playing: await count('sink-inputs'), recording: await count('source-outputs') }
}

/** A real mouse click (xdotool) at a point of the page of the host's window titled `title`. */
export async function clickInWindow(desktop: Desktop, title: RegExp, at: { x: number; y: number }): Promise<void> {
  const xdotool = async (...args: string[]) => (await run('xdotool', args, { env: desktop.env })).stdout.trim()
  const named = (await xdotool('search', '--onlyvisible', '--name', 'Lumo')).split('\n')
  const titles = await Promise.all(named.map((id) => xdotool('getwindowname', id)))
  const window = named.find((_, i) => title.test(titles[i]))
  if (!window) throw new Error(`no window titled ${title} among ${titles.join(', ')}`)
  const origin = Object.fromEntries((await xdotool('getwindowgeometry', '--shell', window)).split('\n').map((line) => line.split('=')))
  await xdotool('mousemove', String(Number(origin.X) + at.x), String(Number(origin.Y) + at.y), 'click', '1')
}
