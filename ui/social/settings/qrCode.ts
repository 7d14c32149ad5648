// The account's QR code: the text other clients read to find this account.
import QRCode from 'qrcode'

export const accountQrText = (id: number | string) => `zuno:uid:${id}`

export function accountQrImage(id: number | string): Promise<string> {
  return QRCode.toDataURL(accountQrText(id), { errorCorrectionLevel: 'L', margin: 2, width: 128 })
}
