// An RTCConfiguration checked as the constructor of RTCPeerConnection checks it, in the form the
// host takes.
import type { HostConfiguration } from './rtcCommands'

const SCHEMES = ['stun:', 'stuns:', 'turn:', 'turns:']

function checked(url: string): string {
  const scheme = SCHEMES.find((s) => url.startsWith(s))
  if (!scheme || url.length === scheme.length) throw new DOMException(`ICE 服务器地址无效：${url}`, 'SyntaxError')
  return url
}

export function hostConfiguration(configuration: RTCConfiguration = {}): HostConfiguration {
  const iceServers = (configuration.iceServers ?? []).map((server) => {
    const urls = Array.isArray(server.urls) ? server.urls.map(checked) : checked(server.urls)
    const relay = (Array.isArray(urls) ? urls : [urls]).some((u) => u.startsWith('turn'))
    if (relay && (server.username === undefined || server.credential === undefined)) {
      throw new DOMException('TURN 服务器缺少用户名或密码', 'InvalidAccessError')
    }
    return {
      urls,
      ...(server.username !== undefined && { username: server.username }),
      ...(server.credential !== undefined && { credential: server.credential }),
    }
  })
  const policy = configuration.iceTransportPolicy
  if (policy !== undefined && policy !== 'all' && policy !== 'relay') throw new TypeError(`ICE 传输策略无效：${String(policy)}`)
  return policy ? { iceServers, iceTransportPolicy: policy } : { iceServers }
}
