// Local look-ups of the organization directory. Lists leave out removed rows;
// the look-up of one department or one member does not.
import { DepartmentMemberService, DepartmentService, OrganizationService, type Row } from '@/db'
import { store } from '@/shell/store'

const LIVE = { remove: 0 }

export async function findOrganization(): Promise<Row | null> {
  const [organization] = await OrganizationService.getTable()
  return organization ?? null
}

/** Every department of the organization, sub-departments included. */
export function findDepartments(organizationId: number): Promise<Row[]> {
  return DepartmentService.getTable({ organizationId, ...LIVE })
}

export async function findDepartment(id: number): Promise<Row | null> {
  const [department] = await DepartmentService.getTable({ id })
  return department ?? null
}

export function findDepartmentChilds(id: number): Promise<Row[]> {
  return DepartmentService.getTable({ parentId: id, ...LIVE })
}

// The signed-in user has no row in `Users`: their own membership takes the session's name.
function withOwnName(member: Row): Row {
  const self = store.state.user.user
  if (member.name || !self || Number(self.id) !== Number(member.uid)) return member
  return { ...member, name: self.name }
}

/** The department's members joined with their user. */
export async function findOrgMembers(departmentId: number): Promise<Row[]> {
  return (await DepartmentMemberService.getListWithMsg({ departmentId, ...LIVE })).map(withOwnName)
}
