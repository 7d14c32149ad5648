import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

// Starts the real lumo-server on a free loopback port with a fresh data
// directory, serving the web build, and stops it again.

const here = fileURLToPath(new URL('.', import.meta.url))
const repo = resolve(here, '..', '..')

export interface RunningServer {
  url: string
  port: number
  stop(): Promise<void>
  /** SIGKILL: no shutdown work, as in a crash; the data directory stays. */
  kill(): Promise<void>
  /** Starts the service again on the same port and data directory. */
  restart(): Promise<void>
}

export interface ServerOptions {
  demo?: boolean
  // Enables /admin/* for requests carrying this value in "x-admin-token".
  adminToken?: string
  /** Service limits by name (`--limit name=value`), e.g. a send rate beyond a person's pace. */
  limits?: Record<string, number>
  readyTimeoutMs?: number
}

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const probe = createServer()
    probe.once('error', reject)
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address()
      probe.close(() => (typeof address === 'object' && address ? resolvePort(address.port) : reject(new Error('no port'))))
    })
  })
}

// LUMO_UI_DIST serves another web build (a baseline, for comparing failure rates).
function uiDist(): string {
  return process.env.LUMO_UI_DIST ? resolve(process.env.LUMO_UI_DIST) : resolve(repo, 'ui', 'dist')
}

function serverBinary(): string {
  return process.env.LUMO_SERVER_BIN ? resolve(process.env.LUMO_SERVER_BIN) : resolve(repo, 'build', 'bin', 'lumo-server')
}

function waitForReady(child: ChildProcess, timeoutMs: number): Promise<string> {
  return new Promise((resolveUrl, reject) => {
    let stdout = ''
    let stderr = ''
    const timer = setTimeout(() => fail(new Error(`lumo-server not ready after ${timeoutMs} ms\n${stdout}${stderr}`)), timeoutMs)
    const fail = (error: Error) => {
      clearTimeout(timer)
      reject(error)
    }
    child.stdout?.on('data', (chunk: Buffer) => {
      stdout += chunk.toString()
      const ready = /lumo-server listening on (http:\/\/\S+)/.exec(stdout)
      if (ready) {
        clearTimeout(timer)
        resolveUrl(ready[1])
      }
    })
    child.stderr?.on('data', (chunk: Buffer) => {
      stderr += chunk.toString()
    })
    child.once('error', (e) => fail(new Error(`lumo-server failed to start: ${e.message}`)))
    child.once('exit', (code, signal) => fail(new Error(`lumo-server exited early (${code ?? signal})\n${stderr}`)))
  })
}

export async function startServer({
  demo = false,
  adminToken,
  limits = {},
  readyTimeoutMs = 30_000,
}: ServerOptions = {}): Promise<RunningServer> {
  const data = await mkdtemp(join(tmpdir(), 'lumo-e2e-data-'))
  const port = await freePort()
  const args = ['--listen', `127.0.0.1:${port}`, '--data', data, '--ui', uiDist()]
  if (demo) args.push('--demo')
  if (adminToken) args.push('--admin-token', adminToken)
  for (const [name, value] of Object.entries(limits)) args.push('--limit', `${name}=${value}`)
  let child: ChildProcess = spawn(serverBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] })

  const end = async (signal: NodeJS.Signals) => {
    if (child.exitCode !== null || child.signalCode !== null) return
    const exited = new Promise((done) => child.once('exit', done))
    child.kill(signal)
    const killer = setTimeout(() => child.kill('SIGKILL'), 5000)
    await exited
    clearTimeout(killer)
  }
  const stop = async () => {
    await end('SIGTERM')
    await rm(data, { recursive: true, force: true })
  }
  const kill = () => end('SIGKILL')
  const restart = async () => {
    await kill()
    child = spawn(serverBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] })
    await waitForReady(child, readyTimeoutMs)
  }

  try {
    const url = await waitForReady(child, readyTimeoutMs)
    return { url, port, stop, kill, restart }
  } catch (e) {
    await stop()
    throw e
  }
}
