// Records of the host's update commands.

export interface UpdateInfo {
  current_version: string
  latest_version: string
  available: boolean
  notes: string
  url: string | null
  published_at: string | null
}

export interface DownloadProgress {
  downloaded: number
  total: number
  percent: number
}
