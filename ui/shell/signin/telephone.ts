// Mainland mobile numbers the service accepts: 11 digits starting 13, 14, 15, 17 or 18.
export const TELEPHONE_PATTERN = /^((13|14|15|17|18)[0-9]{1}\d{8})$/

export function checkTel(telephone: string): boolean {
  return TELEPHONE_PATTERN.test(telephone)
}
