import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { connect, createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

// A real TURN server (Debian's coturn) on loopback with one long-term user, for calls that may only
// use relayed candidates. TURN_BIN names another turnserver binary.

export interface RunningTurn {
  /** The ICE server entry a page passes to its peer connections. */
  iceServer: { urls: string; username: string; credential: string }
  stop(): Promise<void>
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

function accepting(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1')
    socket.once('connect', () => (socket.destroy(), done(true)))
    socket.once('error', () => done(false))
  })
}

export async function startTurn(): Promise<RunningTurn> {
  const port = await freePort()
  const dir = await mkdtemp(join(tmpdir(), 'lumo-e2e-turn-'))
  const username = 'lumo-e2e'
  const credential = 'relay-e2e-secret'
  const relayPorts = 49152 + (port % 4000) * 4
  const args = [
    '-n',
    '--listening-ip=127.0.0.1',
    '--relay-ip=127.0.0.1',
    `--listening-port=${port}`,
    `--min-port=${relayPorts}`,
    `--max-port=${relayPorts + 200}`,
    '--lt-cred-mech',
    `--user=${username}:${credential}`,
    '--realm=lumo.test',
    '--fingerprint',
    '--no-tls',
    '--no-dtls',
    '--no-cli',
    '--allow-loopback-peers',
    '--no-stun',
    `--pidfile=${join(dir, 'turnserver.pid')}`,
    `--userdb=${join(dir, 'turndb')}`,
    '--log-file=stdout',
    '--simple-log',
  ]
  let output = ''
  const child: ChildProcess = spawn(process.env.TURN_BIN ?? 'turnserver', args, { stdio: ['ignore', 'pipe', 'pipe'] })
  child.stdout?.on('data', (chunk: Buffer) => (output += chunk.toString()))
  child.stderr?.on('data', (chunk: Buffer) => (output += chunk.toString()))
  const exited = new Promise<void>((done) => child.once('exit', () => done()))
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM')
      const killer = setTimeout(() => child.kill('SIGKILL'), 5000)
      await exited
      clearTimeout(killer)
    }
    await rm(dir, { recursive: true, force: true })
  }
  const deadline = Date.now() + 15_000
  while (!(await accepting(port))) {
    if (child.exitCode !== null || Date.now() > deadline) {
      await stop()
      throw new Error(`turnserver did not start on port ${port}\n${output}`)
    }
    await new Promise((r) => setTimeout(r, 100))
  }
  return { iceServer: { urls: `turn:127.0.0.1:${port}`, username, credential }, stop }
}
