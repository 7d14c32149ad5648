// What the organization side list shows and how it moves between departments.
import { reactive } from 'vue'
import type { Row } from '@/db'
import { findDepartment, findDepartmentChilds, findDepartments, findOrganization, findOrgMembers } from './queries'

export interface OrgListState {
  /** The open department; {} at the root. */
  department: Row
  departmentList: Row[]
  /** Id of the open department; '' at the root. */
  departmentId: number | ''
  userList: Row[]
  title: string
}

export function initialOrgListState(): OrgListState {
  return { department: {}, departmentList: [], departmentId: '', userList: [], title: '组织' }
}

/** The supervisor moves to the top when they are among the members. */
export function supervisorFirst(members: Row[], leaderUid: unknown): Row[] {
  const at = members.findIndex((m) => Number(m.uid) === Number(leaderUid))
  if (at <= 0) return members
  return [members[at], ...members.slice(0, at), ...members.slice(at + 1)]
}

export const isSupervisor = (member: Row, department: Row): boolean =>
  department.leaderUid !== undefined && Number(member.uid) === Number(department.leaderUid)

export class OrgList {
  readonly state: OrgListState = reactive(initialOrgListState())

  /** `routeDepartment`: the `deptId` of the route, null when it names none. */
  constructor(private readonly routeDepartment: () => number | null) {}

  // The open department's members as stored: a search filters them without reading them again.
  private members: Row[] = []

  // One change at a time: a refresh or a search never lands between another's reads and its writes.
  private chain: Promise<void> = Promise.resolve()

  private serial(work: () => Promise<void>): Promise<void> {
    const run = this.chain.then(work)
    this.chain = run.catch(() => undefined)
    return run
  }

  /** First view: the department the route names, else the root. */
  mount(): Promise<void> {
    return this.serial(async () => {
      const routed = this.routeDepartment()
      if (routed === null) await this.loadRoot()
      else await this.loadDepartment(routed)
    })
  }

  open(id: number): Promise<void> {
    return this.serial(() => this.loadDepartment(id))
  }

  back(): Promise<void> {
    return this.serial(() => this.loadRoot())
  }

  /** Names containing `query` among the open department's members; an empty query shows them all again. */
  search(query: string): Promise<void> {
    return this.serial(async () => {
      const { departmentId } = this.state
      if (departmentId === '') return
      if (query === '') await this.loadDepartment(departmentId)
      else this.state.userList = this.members.filter((member) => String(member.name ?? '').includes(query))
    })
  }

  /** After a rebuild: the open department again (or the route's), else the root. */
  refresh(): Promise<void> {
    return this.serial(async () => {
      const { departmentId } = this.state
      const id = departmentId === '' ? this.routeDepartment() : departmentId
      if (id !== null && (await findDepartment(id))) await this.loadDepartment(id)
      else await this.loadRoot()
    })
  }

  private async loadRoot(): Promise<void> {
    const organization = await findOrganization()
    const departments = organization ? await findDepartments(Number(organization.id)) : []
    this.members = []
    Object.assign(this.state, { department: {}, departmentId: '', userList: [], departmentList: departments })
  }

  private async loadDepartment(id: number): Promise<void> {
    const [members, department, children] = await Promise.all([findOrgMembers(id), findDepartment(id), findDepartmentChilds(id)])
    this.members = members
    Object.assign(this.state, {
      departmentId: id,
      department: department ?? {},
      departmentList: children,
      userList: supervisorFirst(members, department?.leaderUid),
    })
  }
}
