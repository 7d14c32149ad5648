// Starts a lumo-server for a benchmark and answers its URL and a stop() once it listens.
import { spawn } from 'node:child_process'

export function startServer(bin, args) {
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (chunk) => (stderr += chunk.toString()))
  return new Promise((done, fail) => {
    let stdout = ''
    child.once('exit', (code) => fail(new Error(`${bin} exited (${code})\n${stderr}`)))
    child.stdout.on('data', (chunk) => {
      stdout += chunk.toString()
      const ready = /listening on (http:\/\/\S+)/.exec(stdout)
      if (!ready) return
      const url = ready[1]
      done({
        url,
        stop: () =>
          new Promise((stopped) => {
            if (child.exitCode !== null || child.signalCode !== null) return stopped()
            child.removeAllListeners('exit')
            child.once('exit', stopped)
            child.kill('SIGTERM')
          }),
      })
    })
  })
}
