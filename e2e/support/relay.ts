import { createServer, connect, type Server, type Socket } from 'node:net'

// A TCP relay between a browser and the service that can cut every connection
// through it and refuse new ones, as a flaky network does.

export interface Relay {
  url: string
  /** Ends every connection through the relay at once. */
  dropAll(): void
  /** While refusing, a new connection is closed as soon as it is accepted. */
  refuse(on: boolean): void
  close(): Promise<void>
}

export async function startRelay(targetPort: number): Promise<Relay> {
  const open = new Set<Socket>()
  let refusing = false
  const server: Server = createServer((client) => {
    if (refusing) {
      client.destroy()
      return
    }
    const upstream = connect(targetPort, '127.0.0.1')
    for (const socket of [client, upstream]) {
      open.add(socket)
      socket.on('close', () => open.delete(socket))
      socket.on('error', () => undefined)
    }
    client.pipe(upstream)
    upstream.pipe(client)
    client.on('close', () => upstream.destroy())
    upstream.on('close', () => client.destroy())
  })
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  const address = server.address()
  if (!address || typeof address === 'string') throw new Error('relay has no port')
  return {
    url: `http://127.0.0.1:${address.port}`,
    dropAll() {
      for (const socket of open) socket.destroy()
    },
    refuse(on) {
      refusing = on
    },
    close() {
      for (const socket of open) socket.destroy()
      return new Promise((done) => server.close(() => done()))
    },
  }
}
