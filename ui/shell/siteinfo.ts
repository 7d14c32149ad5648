import { hostApiBase } from './bridge'
import { resolveEndpoints } from './endpoints'

// Compiled-in configuration. Endpoints, ICE servers and the map key come from
// build settings (see env.d.ts); the values below are their defaults. A service
// address the desktop host was started with wins over the built-in one.

const env = import.meta.env

const endpoints = resolveEndpoints(
  { apiBase: hostApiBase() || env.VITE_API_BASE, pushUrl: env.VITE_PUSH_URL, updateManifest: env.VITE_UPDATE_MANIFEST },
  window.location,
)

export interface IceServer {
  urls: string
  username?: string
  credential?: string
}

export interface IceSettings {
  VITE_TURN_URL?: string
  VITE_TURN_USER?: string
  VITE_TURN_CREDENTIAL?: string
  VITE_STUN_URL?: string
}

/**
 * The ICE servers of every call: the TURN server, then the STUN server, each only when its URL is
 * set. With neither, calls use host candidates alone, which is enough on one machine or one network.
 */
export function iceServersFrom(settings: IceSettings): IceServer[] {
  const servers: IceServer[] = []
  if (settings.VITE_TURN_URL) {
    servers.push({
      urls: settings.VITE_TURN_URL,
      username: settings.VITE_TURN_USER || 'lumo',
      credential: settings.VITE_TURN_CREDENTIAL || 'relaykx7',
    })
  }
  if (settings.VITE_STUN_URL) servers.push({ urls: settings.VITE_STUN_URL })
  return servers
}

export const siteinfo = Object.freeze({
  webName: 'LumoIM+',
  logo: '/assets/logo.d6607b4f.png',
  app_version: '3.2.0',
  updateManifestUrl: endpoints.updateManifestUrl,
  baseUrl: endpoints.baseUrl,
  zuno_host: endpoints.pushUrl,
  avatarConst: '/file/zuno-user-icon/',
  userIconBucket: 'zuno-user-icon',
  userBanner: '/file/zuno-user-banner/',
  userBannerBucket: 'zuno-user-banner',
  chatImage: '/file/zuno-chat-space/',
  chatSpaceBucket: 'zuno-chat-space',
  friendImage: '/file/zuno-moment-space/',
  momentSpaceBucket: 'zuno-moment-space',
  friendBanner: '/file/zuno-moment-wallpaper/',
  momentWallpaperBucket: 'zuno-moment-wallpaper',
  emoticonLogo: '/file/zuno-emoticon-logo/',
  emoticonLogoBucket: 'zuno-emoticon-logo',
  emoticon: '/file/zuno-emoticon-item/',
  emoticonItemBucket: 'zuno-emoticon-item',
  micro: '/file/zuno-micro-server-icon/',
  microServerIconBucket: 'zuno-micro-server-icon',
  robotAcatar: '/file/zuno-robot-logo/',
  robotLogo: 'zuno-robot-logo',
  robotLogoBucket: 'zuno-user-icon',
  rtc_config: { iceServers: iceServersFrom(env) },
  rtcGroupMemberLimit: 9,
  skin: 'url(/static/skin/img-skin06.jpg)',
  baidu_apk: env.VITE_MAP_KEY || 'Qz4vTbn2WeLk8Rr5YdPxuC3mFa6hJs7N',
  // Place search needs a map service key of this deployment.
  mapConfigured: Boolean(env.VITE_MAP_KEY),
  img_size: 10,
  video_size: 50,
  file_size: 50,
  isConsole: false,
  isContact: true,
  burn_down: true,
})

export type SiteInfo = typeof siteinfo
