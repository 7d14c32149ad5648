// The skins offered on "主题换肤": each value is the CSS background the shell shows.
export interface Skin {
  label: string
  value: string
}

export const PICTURE_SKINS: readonly Skin[] = Array.from({ length: 9 }, (_, i) => ({
  label: `图片${i + 1}`,
  value: `url(/static/skin/img-skin0${i + 1}.jpg)`,
}))

export const COLOUR_SKINS: readonly Skin[] = [
  { label: '恢复默认', value: '' },
  { label: '午夜迷情', value: 'linear-gradient(135deg, #14b3ff, #b61eff)' },
  { label: '绿草青青', value: 'linear-gradient(135deg, #00d2ff, #00e77f)' },
  { label: '秋橘暖意', value: 'linear-gradient(135deg, #ff980f, #ff1e7f)' },
  { label: '轻柔', value: 'linear-gradient(135deg, #07c160, #08c965)' },
  { label: '粉色', value: 'linear-gradient(135deg, #ec62a1, #ef81b4)' },
]

// What an empty value shows: the shell's fall-back gradient.
export const FALLBACK_SKIN = 'linear-gradient(90deg, #24c8db, #ffc131)'
