import { describe, expect, it } from 'vitest'
import { NO_DEVICE, NO_PERMISSION, RECORDING_FAILED, recorderErrorNotice } from './recorderErrors'
import { UNSUPPORTED } from './microphone'

const named = (name: string, message = '') => Object.assign(new Error(message), { name })

describe('recorder errors', () => {
  it.each([
    ['Chromium refused', new DOMException('Permission denied', 'NotAllowedError'), 'warning', NO_PERMISSION],
    [
      'WebKit refused',
      named('NotAllowedError', 'The request is not allowed by the user agent or the platform in the current context.'),
      'warning',
      NO_PERMISSION,
    ],
    ['only the message says so', new Error('permission DENIED by system'), 'warning', NO_PERMISSION],
    ['no device', new DOMException('Requested device not found', 'NotFoundError'), 'warning', NO_DEVICE],
    ['an old engine without device', named('DevicesNotFoundError'), 'warning', NO_DEVICE],
    ['the device is busy', new DOMException('Could not start audio source', 'NotReadableError'), 'error', RECORDING_FAILED],
    ['no media capture', new Error(UNSUPPORTED), 'error', RECORDING_FAILED],
  ])('%s', (_, error, kind, text) => {
    expect(recorderErrorNotice(error)).toEqual({ kind, text })
  })
})
