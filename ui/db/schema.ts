// The tables of a user's local database: columns, keys, unique indexes, and the
// extra indexes the queries need so that no conversation page reads a whole table.

export type ColumnType = 'number' | 'text'

export interface ColumnDef {
  name: string
  type: ColumnType
  notNull: boolean
}

export interface TableDef {
  name: TableName
  /** Every table is keyed by `id`. */
  primaryKey: 'id'
  autoIncrement: boolean
  columns: readonly ColumnDef[]
  /** Unique indexes, by their declared name. */
  unique: Readonly<Record<string, readonly string[]>>
  /** Non-unique indexes serving the queries. */
  indexes: readonly (readonly string[])[]
}

export const TABLE_NAMES = [
  'Emoticons',
  'EmoticonItems',
  'Groups',
  'Members',
  'GroupRobots',
  'Replys',
  'Messages',
  'Chatappendixs',
  'Disturbs',
  'Officials',
  'OfficialMenus',
  'Organizations',
  'Departments',
  'DepartmentMembers',
  'Users',
  'Friends',
  'OrgRelations',
  'Boths',
  'MomentPermision',
  'News',
  'Calls',
  'Moments',
  'Comments',
  'MomentRecords',
] as const

export type TableName = (typeof TABLE_NAMES)[number]

/** Tables the account snapshot and the account views work with. */
export const Keys = {
  Users: 'Users',
  Friends: 'Friends',
  OrgRelations: 'OrgRelations',
  Boths: 'Boths',
  Organizations: 'Organizations',
  Departments: 'Departments',
  DepartmentMembers: 'DepartmentMembers',
  Officials: 'Officials',
  OfficialMenus: 'OfficialMenus',
  Messages: 'Messages',
  Replys: 'Replys',
  Disturbs: 'Disturbs',
  Groups: 'Groups',
  Members: 'Members',
  GroupRobots: 'GroupRobots',
  Emoticons: 'Emoticons',
  EmoticonItems: 'EmoticonItems',
  MomentPermision: 'MomentPermision',
} as const satisfies Record<string, TableName>

interface TableSpec {
  /** "name:n" number, "name:t" text; a trailing "!" means not null. */
  columns: string
  autoIncrement?: boolean
  unique?: Record<string, string[]>
  indexes?: string[][]
}

const SPECS: Record<TableName, TableSpec> = {
  Emoticons: { columns: 'id:n! description:t remove:n name:t type:n! state:n' },
  EmoticonItems: { columns: 'id:n! emoticonId:n! name:t type:n!', indexes: [['emoticonId']] },
  Groups: { columns: 'id:n! uid:n! name:t! disturb:n! notice:t remove:n state:n createtime:n' },
  Members: {
    columns: 'id:n! name:t uid:n! groupId:n! type:n remove:n! alias:t createtime:n',
    autoIncrement: true,
    unique: { pikGidUid: ['groupId', 'uid'] },
    indexes: [['uid']],
  },
  GroupRobots: {
    columns: 'id:n! name:t uid:n! uuid:t! groupId:n! remove:n! state:n webhook:t createtime:n',
    indexes: [['groupId']],
  },
  Replys: {
    columns:
      'id:n! sender:n! receiver:n! type:t! action:t! alias:t age:n motto:t messageId:n name:t notice:t uid:n ' +
      'account:t greet:t description:t webhook:t badge:n show:n top:n disturb:n remove:n symbols:t state:n ' +
      'timestamp:n createtime:n updatetime:n',
    autoIncrement: true,
    unique: { pikTypeSender: ['type', 'sender'] },
    indexes: [['receiver'], ['messageId']],
  },
  Messages: {
    columns:
      'id:n! isLocal:n messageId:n uuid:t appendixId:n type:t action:t! callTime:t name:t! quote:t alias:t ' +
      'age:n ageBegineTime:n format:n! sender:n! receiver:n! extra:n title:t content:t! backMsg:t ' +
      'backFormat:n unread:n readCount:n loading:n fail:n timestamp:n createtime:n updatetime:n',
    autoIncrement: true,
    unique: { messageId: ['messageId'] },
    // Conversation look-ups (one-to-one by both ends, groups by the prefix) and unread counts.
    indexes: [
      ['type', 'sender', 'receiver'],
      ['type', 'unread'],
    ],
  },
  Chatappendixs: { columns: 'id:n! uuid:t content:t', autoIncrement: true },
  Disturbs: { columns: 'id:n! targetId:n type:n', autoIncrement: true, indexes: [['targetId', 'type']] },
  Officials: {
    columns: 'id:n! account:t! name:t! description:t greet:t webhook:t website:t remove:n disturb:n!',
  },
  OfficialMenus: { columns: 'id:n! serverId:n! name:t! sort:n type:n', indexes: [['serverId']] },
  Organizations: { columns: 'id:n! remove:n name:t!' },
  Departments: {
    columns: 'id:n! organizationId:n! remove:n parentId:n name:t leaderUid:n!',
    indexes: [['organizationId'], ['parentId']],
  },
  DepartmentMembers: {
    columns: 'id:n! remove:n departmentId:n! organizationId:n! organizationName:t departName:t title:t! uid:n!',
    indexes: [['uid'], ['departmentId']],
  },
  Users: {
    columns: 'id:n! name:t! alias:t telephone:t email:t gender:n remove:n motto:t organizationId:n disturb:n!',
  },
  Friends: { columns: 'id:n! name:t! alias:t telephone:t email:t gender:n motto:t' },
  OrgRelations: { columns: 'id:n! name:t! alias:t telephone:t email:t gender:n motto:t organizationId:n' },
  Boths: { columns: 'id:n! name:t! alias:t telephone:t email:t gender:n motto:t organizationId:n' },
  MomentPermision: {
    columns: 'id:n! type:n! targetId:n!',
    autoIncrement: true,
    unique: { typeId: ['type', 'targetId'] },
  },
  News: { columns: 'id:n! name:t! status:n! createtime:n updatetime:n content:t unread:n' },
  Calls: {
    columns:
      'id:n! receiver:n sender:n video:n audio:n content:t memberList:t action:t format:n unread:n extra:t ' + 'callTime:t createTime:n',
    autoIncrement: true,
  },
  Moments: { columns: 'id:n! content:t metadata:t text:t type:n uid:n createTime:n', indexes: [['createTime']] },
  Comments: {
    columns: 'id:n! content:t deleted:n momentId:n type:n uid:n parentId:n createTime:n',
    indexes: [['momentId']],
  },
  MomentRecords: {
    columns: 'id:n! sender:t format:t unread:n isMe:n uid:n receiver:t action:t content:t extra:t title:t timestamp:n',
  },
}

function parseColumns(table: string, text: string): ColumnDef[] {
  return text.split(/\s+/).map((entry) => {
    const match = /^(\w+):([nt])(!?)$/.exec(entry)
    if (!match) throw new Error(`bad column "${entry}" in table ${table}`)
    return { name: match[1], type: match[2] === 'n' ? 'number' : 'text', notNull: match[3] === '!' }
  })
}

export const TABLES: Readonly<Record<TableName, TableDef>> = Object.fromEntries(
  TABLE_NAMES.map((name) => {
    const declared = SPECS[name]
    const def: TableDef = {
      name,
      primaryKey: 'id',
      autoIncrement: declared.autoIncrement ?? false,
      columns: parseColumns(name, declared.columns),
      unique: declared.unique ?? {},
      indexes: declared.indexes ?? [],
    }
    return [name, def]
  }),
) as Record<TableName, TableDef>

export function isTableName(name: string): name is TableName {
  return (TABLE_NAMES as readonly string[]).includes(name)
}

export function tableDef(name: string): TableDef {
  if (!isTableName(name)) throw new Error(`unknown table "${name}"`)
  return TABLES[name]
}

export function columnNames(table: TableName): Set<string> {
  return new Set(TABLES[table].columns.map((c) => c.name))
}

/** Dexie's key-path spelling of an index. */
export function indexName(columns: readonly string[]): string {
  return columns.length === 1 ? columns[0] : `[${columns.join('+')}]`
}

/** Dexie store definitions: primary key first, then unique and query indexes. */
export function dexieStores(): Record<TableName, string> {
  return Object.fromEntries(
    TABLE_NAMES.map((name) => {
      const def = TABLES[name]
      const parts = [def.autoIncrement ? '++id' : 'id']
      for (const columns of Object.values(def.unique)) parts.push('&' + indexName(columns))
      for (const columns of def.indexes) parts.push(indexName(columns))
      return [name, parts.join(', ')]
    }),
  ) as Record<TableName, string>
}

export interface DatabaseDescriptor {
  name: string
  version: number
  tables: readonly TableDef[]
}

export const DATABASE_VERSION = 1

export function getDatabase(userId: number | string): DatabaseDescriptor {
  return { name: `zunoWeb_${userId}`, version: DATABASE_VERSION, tables: TABLE_NAMES.map((n) => TABLES[n]) }
}
