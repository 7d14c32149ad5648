// One push connection per window: connect, bind, heartbeat, reconnect.
import { createDeviceId, engineInfo } from './device'
import { decodeFrame, FrameType, pongFrame, sentBodyFrame, type PushMessage, type PushReply, type PushRequest } from './frame'

export const APP_CHANNEL = 'web'
export const APP_PACKAGE = 'com.quorvix.plat'
export const ACTION_999 = '999'
export const APP_LANGUAGE = 'zh-CN'

const SOCKET_OPEN = 1

/** The part of a browser WebSocket the manager uses. */
export interface PushSocket {
  binaryType: string
  readonly readyState: number
  onopen: ((event: unknown) => void) | null
  onmessage: ((event: { data: unknown }) => void) | null
  onclose: ((event: unknown) => void) | null
  send(data: Uint8Array): void
  close(): void
}

/** Plain local-storage properties ("account", "deviceId"). */
export interface KeyValueStore {
  getItem(key: string): string | null
  setItem(key: string, value: string): void
}

export interface PushCallbacks {
  onConnectFinished?: () => void
  onReplyReceived?: (reply: PushReply) => void
  onMessageReceived?: (message: PushMessage) => void
}

export interface PushManagerOptions {
  /** Push endpoint (CIM_URI). */
  uri: string
  /** Sent as appVersion with every bind. */
  appVersion: string
  openSocket?: (uri: string) => PushSocket
  storage?: KeyValueStore
  userAgent?: () => string
  now?: () => number
  random?: () => number
  schedule?: (run: () => void, delayMs: number) => void
}

function toBytes(data: unknown): Uint8Array | null {
  if (data instanceof ArrayBuffer) return new Uint8Array(data)
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
  return null
}

export class PushManager {
  readonly uri: string
  readonly appVersion: string
  callbacks: PushCallbacks = {}
  private tokenSource: () => string | null | undefined = () => null
  private socket: PushSocket | null = null
  private manualStop = false
  private readonly openSocket: (uri: string) => PushSocket
  private readonly storage: () => KeyValueStore
  private readonly userAgent: () => string
  private readonly now: () => number
  private readonly random: () => number
  private readonly schedule: (run: () => void, delayMs: number) => void

  constructor(options: PushManagerOptions) {
    this.uri = options.uri
    this.appVersion = options.appVersion
    this.openSocket = options.openSocket ?? ((uri) => new WebSocket(uri) as unknown as PushSocket)
    this.storage = options.storage ? () => options.storage as KeyValueStore : () => window.localStorage
    this.userAgent = options.userAgent ?? (() => navigator.userAgent)
    this.now = options.now ?? Date.now
    this.random = options.random ?? Math.random
    this.schedule = options.schedule ?? ((run, delayMs) => void setTimeout(run, delayMs))
  }

  /** True after stop() or a received "999"; a close then does not reconnect. */
  get stopped(): boolean {
    return this.manualStop
  }

  get connected(): boolean {
    return this.socket?.readyState === SOCKET_OPEN
  }

  connect(): void {
    this.manualStop = false
    this.storage().setItem('account', '')
    console.log('开始连接socket')
    this.retire(this.socket)
    const socket = this.openSocket(this.uri)
    socket.binaryType = 'arraybuffer'
    socket.onopen = () => this.onOpen()
    socket.onmessage = (event) => this.onFrame(event.data)
    socket.onclose = () => this.onClose(socket)
    this.socket = socket
  }

  /** Where binds take the session token that proves the account. */
  setTokenSource(source: () => string | null | undefined): void {
    this.tokenSource = source
  }

  bindAccount(uid: string): void {
    const storage = this.storage()
    storage.setItem('account', uid)
    let deviceId = storage.getItem('deviceId')
    if (!deviceId) {
      deviceId = createDeviceId(this.now(), this.random)
      storage.setItem('deviceId', deviceId)
    }
    const engine = engineInfo(this.userAgent())
    const data: Record<string, string> = {
      uid,
      channel: APP_CHANNEL,
      appVersion: this.appVersion,
      osVersion: engine.osVersion,
      packageName: APP_PACKAGE,
      deviceId,
      deviceName: engine.deviceName,
      language: APP_LANGUAGE,
    }
    // The service accepts a bind only with the account's own token.
    const token = this.tokenSource()
    if (token) data.token = token
    this.sendRequest({ key: 'client_bind', timestamp: this.now(), data })
  }

  setTag(tag: string): void {
    this.sendRequest({ key: 'client_set_tag', timestamp: this.now(), data: { tag } })
  }

  removeTag(): void {
    this.sendRequest({ key: 'client_remove_tag', timestamp: this.now(), data: {} })
  }

  stop(): void {
    this.manualStop = true
    this.socket?.close()
  }

  resume(): void {
    this.manualStop = false
    this.connect()
  }

  /** Sent only while the socket is open; otherwise dropped (binds repeat on the next open). */
  sendRequest(request: PushRequest): void {
    if (this.socket?.readyState !== SOCKET_OPEN) return
    this.socket.send(sentBodyFrame(request))
  }

  pong(): void {
    this.socket?.send(pongFrame())
  }

  private onOpen(): void {
    const account = this.storage().getItem('account')
    if (account) this.bindAccount(account)
    else this.callbacks.onConnectFinished?.()
  }

  private onFrame(data: unknown): void {
    const bytes = toBytes(data)
    if (!bytes) return
    let frame
    try {
      frame = decodeFrame(bytes)
    } catch (error) {
      console.warn('推送消息解析失败', error)
      return
    }
    if (!frame) return
    switch (frame.type) {
      case FrameType.PING:
        this.pong()
        break
      case FrameType.MESSAGE:
        // The server drops this connection right after "999"; it must stay down.
        if (frame.message.action === ACTION_999) this.manualStop = true
        this.callbacks.onMessageReceived?.(frame.message)
        break
      case FrameType.REPLY_BODY:
        this.callbacks.onReplyReceived?.(frame.reply)
        break
    }
  }

  private onClose(socket: PushSocket): void {
    if (socket !== this.socket) return
    this.socket = null
    if (this.manualStop) return
    const delay = Math.floor(15 + this.random() * 16)
    this.schedule(() => {
      if (!this.manualStop && this.socket === null) this.connect()
    }, delay)
  }

  /** A replaced socket must neither deliver frames nor trigger a reconnection. */
  private retire(socket: PushSocket | null): void {
    if (!socket) return
    socket.onopen = null
    socket.onmessage = null
    socket.onclose = null
    socket.close()
  }
}
