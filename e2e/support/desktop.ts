import { spawn, type ChildProcess } from 'node:child_process'
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

// A private desktop for the real host: an X server (Xvfb), a D-Bus session and a sound server
// (PulseAudio with a null sink), each its own process, stopped together.

export interface Desktop {
  /** The environment a desktop program started here needs. */
  env: Record<string, string>
  dir: string
  stop(): Promise<void>
}

export interface DesktopOptions {
  /** The default microphone hears a steady tone (a sine source) instead of the null sink's silence. */
  toneMicrophone?: boolean
}

function firstLine(child: ChildProcess, stream: NodeJS.ReadableStream | null, what: string, timeoutMs = 20_000): Promise<string> {
  return new Promise((resolve, reject) => {
    if (!stream) return reject(new Error(`${what}: no output stream`))
    let text = ''
    const timer = setTimeout(() => reject(new Error(`${what} did not start within ${timeoutMs} ms`)), timeoutMs)
    stream.on('data', (chunk: Buffer) => {
      text += chunk.toString()
      const end = text.indexOf('\n')
      if (end >= 0) {
        clearTimeout(timer)
        resolve(text.slice(0, end).trim())
      }
    })
    child.once('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`${what} exited with ${code} before it was ready`))
    })
  })
}

function run(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<number> {
  return new Promise((resolve) => {
    const child = spawn(command, args, { env, stdio: 'ignore' })
    child.once('exit', (code) => resolve(code ?? 1))
    child.once('error', () => resolve(1))
  })
}

async function waitFor(what: string, probe: () => Promise<boolean>, ms = 20_000): Promise<void> {
  const deadline = Date.now() + ms
  while (!(await probe())) {
    if (Date.now() > deadline) throw new Error(`${what} did not come up`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve()
  return new Promise((resolve) => {
    child.once('exit', () => resolve())
    child.kill('SIGTERM')
  })
}

export async function startDesktop(options: DesktopOptions = {}): Promise<Desktop> {
  const dir = await mkdtemp(join(tmpdir(), 'lumo-e2e-desktop-'))
  const runtime = join(dir, 'runtime')
  const pulse = join(dir, 'pulse')
  await mkdir(runtime, { mode: 0o700 })
  await mkdir(pulse)
  const children: ChildProcess[] = []
  const stop = async () => {
    for (const child of children.reverse()) await stopChild(child)
    await rm(dir, { recursive: true, force: true })
  }
  try {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    })
    children.push(x)
    const display = `:${await firstLine(x, x.stdio[3] as NodeJS.ReadableStream, 'Xvfb')}`

    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] })
    children.push(bus)
    const busAddress = await firstLine(bus, bus.stdout, 'dbus-daemon')

    const env: Record<string, string> = {
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      XDG_RUNTIME_DIR: runtime,
      PULSE_RUNTIME_PATH: pulse,
      PULSE_SERVER: `unix:${pulse}/native`,
    }
    const modules = [
      `--load=module-native-protocol-unix socket=${pulse}/native auth-anonymous=1`,
      '--load=module-null-sink sink_name=lumo_null',
    ]
    if (options.toneMicrophone) modules.push('--load=module-sine-source source_name=lumo_tone frequency=440')
    const sound = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', ...modules], {
      env: { ...process.env, ...env },
      stdio: 'ignore',
    })
    children.push(sound)
    const soundEnv = { ...process.env, ...env }
    await waitFor('PulseAudio', async () => (await run('pactl', ['info'], soundEnv)) === 0)
    if (options.toneMicrophone) await run('pactl', ['set-default-source', 'lumo_tone'], soundEnv)
    return { env, dir, stop }
  } catch (e) {
    await stop()
    throw e
  }
}

/** The sound server's streams now playing (sink inputs) and recording (source outputs). */
export async function soundStreams(desktop: Desktop): Promise<{ playing: number; recording: number }> {
  const count = (kind: string) =>
    new Promise<number>((resolve) => {
      const child = spawn('pactl', ['list', 'short', kind], {
        env: { ...process.env, ...desktop.env },
        stdio: ['ignore', 'pipe', 'ignore'],
      })
      let out = ''
      child.stdout.on('data', (c: Buffer) => (out += c.toString()))
      child.once('exit', () => resolve(out.split('\n').filter((l) => l.trim()).length))
    })
  return { playing: await count('sink-inputs'), recording: await count('source-outputs') }
}
