import { md5, withCountryCode } from '../md5'
import { request } from '../request'
import type { AccountSnapshot, ApiResponse, Id, UserRecord } from '../types'

// `digest` is the password's MD5 hex, as the service stores it.
export const loginWithDigest = (telephone: string, digest: string) =>
  request<ApiResponse<UserRecord>>({
    url: '/user/login',
    method: 'post',
    params: { telephone: withCountryCode(telephone), password: digest },
  })

export const login = (telephone: string, password: string) => loginWithDigest(telephone, md5(password))

export const logout = () => request<ApiResponse<null>>({ url: '/user/logout', method: 'get' })

export const accountData = () => request<ApiResponse<AccountSnapshot>>({ url: '/account/data', method: 'get' })

export const accountDataSecond = () => request<ApiResponse<AccountSnapshot>>({ url: '/account/data/second', method: 'get' })

export const getUser = (uid: Id) => request<ApiResponse<UserRecord>>({ url: `/user/${uid}`, method: 'get' })

export const userIdByTelephone = (telephone: string) =>
  request<ApiResponse<Id>>({ url: `/user/id/${withCountryCode(telephone)}`, method: 'get' })

// `telephone` already carries the chosen country prefix.
export const findUser = (telephone: string) => request<ApiResponse<UserRecord>>({ url: `/user/find/${telephone}`, method: 'get' })

export interface Registration {
  name: string
  telephone: string
  password: string
  code: string
}

export const register = ({ name, telephone, password, code }: Registration) =>
  request<ApiResponse<{ id: Id }>>({
    url: '/user/register',
    method: 'post',
    data: { name, telephone: withCountryCode(telephone), password: md5(password), code },
  })

export const registerCode = (telephone: string) =>
  request<ApiResponse<string>>({ url: `/code/register/${withCountryCode(telephone)}`, method: 'get' })

export const sendSms = (phone: string, code: string) =>
  request<ApiResponse<unknown>>({ url: `/sms/send?phone=${phone}&code=${code}`, method: 'get' })

export const setName = (name: string) => request<ApiResponse<null>>({ url: '/user/name', method: 'patch', params: { name } })

export const setMotto = (motto: string) => request<ApiResponse<null>>({ url: '/user/motto', method: 'patch', params: { motto } })
