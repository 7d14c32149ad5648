// Burn-after-reading choices (label, seconds) offered for sent messages, "关" switching it off.
export const BURN_OPTIONS: readonly { label: string; seconds: number }[] = [
  { label: '5秒', seconds: 5 },
  { label: '10秒', seconds: 10 },
  { label: '30秒', seconds: 30 },
  { label: '一分钟', seconds: 60 },
  { label: '5分钟', seconds: 300 },
  { label: '10分钟', seconds: 600 },
  { label: '30分钟', seconds: 1800 },
  { label: '1小时', seconds: 3600 },
  { label: '6小时', seconds: 21600 },
  { label: '一天', seconds: 86400 },
  { label: '一周', seconds: 604800 },
  { label: '15天', seconds: 1296000 },
  { label: '30天', seconds: 2592000 },
  { label: '关', seconds: 0 },
]

/** The composer's placeholder for a burn time, or the empty text when none applies. */
export function burnPlaceholder(age: number, enabled: boolean): string {
  const option = BURN_OPTIONS.find((o) => o.seconds === age && o.seconds > 0)
  return enabled && option ? `将在${option.label}后删除` : ''
}
