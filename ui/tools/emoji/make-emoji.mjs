#!/usr/bin/env node
// Renders the built-in emoji set from the Twemoji SVGs (@twemoji/svg, CC-BY 4.0 graphics) to small PNGs
// in ui/public/emoji/ and writes the token table ui/messaging/model/emojiTable.ts.
// Usage (from ui/tools/emoji): npm ci && node make-emoji.mjs   — needs rsvg-convert (librsvg2-bin).
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync, copyFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const ui = join(here, '..', '..')
const svgDir = join(here, 'node_modules', '@twemoji', 'svg')
const outDir = join(ui, 'public', 'emoji')
const tableFile = join(ui, 'messaging', 'model', 'emojiTable.ts')
const SIZE = 48 // shown at 16–26 px; twice that keeps them sharp on high-density screens

// Token → emoji, in table order. "{撒花}" and "{派对}" deliberately share one picture.
const TABLE = [
  ['微笑', '🙂'],
  ['色', '😍'],
  ['发呆', '😶'],
  ['酷拽', '😎'],
  ['抠鼻', '👃'],
  ['流泪', '😢'],
  ['捂脸', '🤦'],
  ['发怒', '😡'],
  ['呲牙', '😁'],
  ['加油', '📣'],
  ['害羞', '☺️'],
  ['调皮', '😜'],
  ['晕', '😵'],
  ['衰', '😞'],
  ['闭嘴', '🤐'],
  ['机智', '🤓'],
  ['赞', '👍'],
  ['鼓掌', '👏'],
  ['感谢', '🙏'],
  ['抱你', '🤗'],
  ['看我', '🙋'],
  ['机灵', '💡'],
  ['耶', '🤟'],
  ['打脸', '🤕'],
  ['大笑', '😄'],
  ['哈欠', '🥱'],
  ['震惊', '😲'],
  ['送心', '💝'],
  ['困', '😪'],
  ['疑问', '🤨'],
  ['哭噎', '🥹'],
  ['拍手', '🙌'],
  ['金牙', '🦷'],
  ['偷笑', '🤭'],
  ['石化', '🗿'],
  ['思考', '🤔'],
  ['吐血', '🩸'],
  ['可怜', '🥺'],
  ['嘘', '🤫'],
  ['撇嘴', '🫤'],
  ['笑哭', '😂'],
  ['奸笑', '😏'],
  ['得意', '😤'],
  ['憨笑', '😊'],
  ['坏笑', '😼'],
  ['抓狂', '😖'],
  ['泪奔', '😫'],
  ['钱', '💰'],
  ['恐惧', '😨'],
  ['愉快', '😀'],
  ['要哭', '😥'],
  ['白眼', '🙄'],
  ['互粉', '💞'],
  ['静静', '😑'],
  ['委屈', '😣'],
  ['舔屏', '🤤'],
  ['鄙视', '😒'],
  ['飞吻', '😘'],
  ['再见', '👋'],
  ['别走', '✋'],
  ['听歌', '🎧'],
  ['求抱', '🫂'],
  ['绝望', '😩'],
  ['尴尬', '😅'],
  ['不看', '🙈'],
  ['裂开', '🤯'],
  ['干饭', '🍚'],
  ['吐舌', '😛'],
  ['无辜', '😇'],
  ['看', '👀'],
  ['冷眼', '👁️'],
  ['熊吉', '🐻'],
  ['猪头', '🐷'],
  ['冷漠', '😐'],
  ['袋鼠', '🦘'],
  ['凝视', '🧐'],
  ['暗察', '🕵️'],
  ['二哈', '🐺'],
  ['菜狗', '🐶'],
  ['黑脸', '🌚'],
  ['吃瓜', '🍿'],
  ['绿帽', '🧢'],
  ['摸头', '🫳'],
  ['皱眉', '☹️'],
  ['擦汗', '😓'],
  ['红脸', '😳'],
  ['尬笑', '😬'],
  ['鬼脸', '🤪'],
  ['强', '🏆'],
  ['如花', '🌸'],
  ['吐', '🤮'],
  ['惊喜', '🤩'],
  ['敲打', '🔨'],
  ['奋斗', '🏃'],
  ['吐彩', '🌈'],
  ['大哭', '😭'],
  ['嘿哈', '🥋'],
  ['好友', '👬'],
  ['惊恐', '😱'],
  ['惊讶', '😮'],
  ['囧', '😟'],
  ['难过', '😔'],
  ['斜眼', '🫣'],
  ['阴险', '😈'],
  ['悠闲', '🏖️'],
  ['咒骂', '🤬'],
  ['比心', '🫶'],
  ['强壮', '💪'],
  ['碰拳', '🤜'],
  ['OK', '👌'],
  ['击掌', '🖐️'],
  ['左上', '👆'],
  ['握手', '🤝'],
  ['抱拳', '🫡'],
  ['勾引', '🫦'],
  ['拳头', '✊'],
  ['弱', '👎'],
  ['胜利', '✌️'],
  ['右边', '👉'],
  ['左边', '👈'],
  ['嘴唇', '💋'],
  ['爱心', '❤️'],
  ['心碎', '💔'],
  ['玫瑰', '🌹'],
  ['凋谢', '🥀'],
  ['啤酒', '🍺'],
  ['咖啡', '☕'],
  ['蛋糕', '🎂'],
  ['礼物', '🎁'],
  ['撒花', '🎉'],
  ['V5', '🦁'],
  ['绝', '🌟'],
  ['66', '🔥'],
  ['给力', '⚡'],
  ['红包', '🧧'],
  ['屎', '💩'],
  ['发', '🀄'],
  ['我难', '😰'],
  ['禁', '🚫'],
  ['炸弹', '💣'],
  ['污粉', '💗'],
  ['西瓜', '🍉'],
  ['鸡腿', '🍗'],
  ['我酸', '🍋'],
  ['握爪', '🐾'],
  ['太阳', '☀️'],
  ['月亮', '🌙'],
  ['跪了', '🧎'],
  ['蕉绿', '🍌'],
  ['扎心', '💘'],
  ['胡瓜', '🥒'],
  ['优秀', '💯'],
  ['伤感', '😿'],
  ['欢兔', '🐰'],
  ['财兔', '🤑'],
  ['兽兔', '🐇'],
  ['挥棒', '⚾'],
  ['栓Q', '🫠'],
  ['无语', '🙃'],
  ['雪人', '⛄'],
  ['雪花', '❄️'],
  ['圣诞', '🎄'],
  ['平安', '🍎'],
  ['帽子', '🎩'],
  ['气球', '🎈'],
  ['干杯', '🥂'],
  ['烟花', '🎆'],
  ['福', '🍀'],
  ['糖果', '🍬'],
  ['葫芦', '🍐'],
  ['虎头', '🐯'],
  ['饺子', '🥟'],
  ['鞭炮', '🧨'],
  ['元宝', '🪙'],
  ['灯笼', '🏮'],
  ['锦鲤', '🎏'],
  ['巧克', '🍫'],
  ['汤圆', '🍡'],
  ['情书', '💌'],
  ['我爱', '💕'],
  ['戒指', '💍'],
  ['派对', '🎉'],
  ['象', '🐘'],
]
// Stored inline as data URLs so these render even before the image folder is reachable.
const INLINE = new Set(['OK', 'V5', '66', '绝', '发', '禁', '福', '栓Q'])
const TAB_ICON = '😃'

function codepoints(emoji) {
  const cps = [...emoji].map((c) => c.codePointAt(0).toString(16))
  // Twemoji names drop the variation selector unless the sequence joins with ZWJ.
  return cps.includes('200d') ? cps.join('-') : cps.filter((c) => c !== 'fe0f').join('-')
}

function render(emoji, file) {
  const svg = join(svgDir, codepoints(emoji) + '.svg')
  if (!existsSync(svg)) throw new Error(`no Twemoji picture for ${emoji} (${svg})`)
  execFileSync('rsvg-convert', ['-w', String(SIZE), '-h', String(SIZE), '-o', file, svg])
}

if (TABLE.length !== 183) throw new Error(`table holds ${TABLE.length} tokens`)
const seen = new Map()
for (const [name, emoji] of TABLE) {
  const other = seen.get(emoji)
  if (other && !(other === '撒花' && name === '派对')) throw new Error(`${name} and ${other} share ${emoji}`)
  seen.set(emoji, name)
}

rmSync(outDir, { recursive: true, force: true })
mkdirSync(outDir, { recursive: true })
render(TAB_ICON, join(outDir, 'tab.png'))
const nodes = TABLE.map(([name, emoji]) => {
  const file = codepoints(emoji) + '.png'
  const path = join(outDir, file)
  if (!existsSync(path)) render(emoji, path)
  if (!INLINE.has(name)) return { name: `{${name}}`, file }
  return { name: `{${name}}`, data: 'data:image/png;base64,' + readFileSync(path).toString('base64') }
})
// Inline pictures need no file of their own unless another token uses it too.
for (const n of nodes)
  if (n.data) {
    const file = codepoints(TABLE.find(([name]) => `{${name}}` === n.name)[1]) + '.png'
    if (!nodes.some((o) => o.file === file)) rmSync(join(outDir, file))
  }
copyFileSync(join(here, 'NOTICE.md'), join(outDir, 'NOTICE.md'))

mkdirSync(dirname(tableFile), { recursive: true })
const lines = nodes.map((n) => (n.data ? `  { url: '${n.data}', name: '${n.name}' },` : `  { url: dir + '${n.file}', name: '${n.name}' },`))
writeFileSync(
  tableFile,
  `// Generated by ui/tools/emoji/make-emoji.mjs — edit the table there and re-run it.
// Pictures: Twemoji by Twitter, Inc. and contributors, CC-BY 4.0 (see public/emoji/NOTICE.md).
export interface EmojiNode {
  url: string
  name: string
}

export interface EmojiGroup {
  index: number
  type: 'local'
  pathLabel: string
  selected: boolean
  nodes: EmojiNode[]
}

const dir = import.meta.env.BASE_URL + 'emoji/'

const nodes: EmojiNode[] = [
${lines.join('\n')}
]

export const emoJSON: EmojiGroup[] = [{ index: 0, type: 'local', pathLabel: dir + 'tab.png', selected: true, nodes }]
`,
)
console.log(`${nodes.length} tokens, ${seen.size} pictures written to ${outDir}`)
