// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'

const ui = resolve(__dirname, '../../..')

describe('generated push codec', () => {
  it('matches proto/push.proto (regenerate with `npm run gen:proto`)', () => {
    const out = mkdtempSync(join(tmpdir(), 'push-proto-'))
    try {
      execFileSync('protoc', [
        `--plugin=protoc-gen-es=${join(ui, 'node_modules/.bin/protoc-gen-es')}`,
        `--es_out=${out}`,
        '--es_opt=target=ts',
        `-I${join(ui, '../proto')}`,
        join(ui, '../proto/push.proto'),
      ])
      expect(readFileSync(join(__dirname, 'push_pb.ts'), 'utf8')).toBe(readFileSync(join(out, 'push_pb.ts'), 'utf8'))
    } finally {
      rmSync(out, { recursive: true, force: true })
    }
  })
})
