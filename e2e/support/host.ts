import { spawn, type ChildProcess } from 'node:child_process'
import { closeSync, openSync } from 'node:fs'
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http'
import type { AddressInfo } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Desktop } from './desktop'
import { until } from './people'

// The real desktop host with the real UI, on a private desktop, driven from the test: a test-only
// page script (LUMO_HOST_TEST_SCRIPT) asks a loopback control server for code to run in its page
// and posts back what it answered, much as a browser driver would.

const here = fileURLToPath(new URL('.', import.meta.url))
const repo = resolve(here, '..', '..')

function hostBinary(): string {
  return process.env.LUMO_HOST_BIN
    ? resolve(process.env.LUMO_HOST_BIN)
    : resolve(process.env.LUMO_BIN_DIR ?? resolve(repo, 'build', 'bin'), 'lumo-im')
}

interface Job {
  id: number
  label: string
  code: string
  settle(outcome: { ok: boolean; value?: unknown; error?: string }): void
}

export interface HostOptions {
  server: string
  desktop: Desktop
  /** Put on app pages before the app loads (`window.__LUMO_CALL_SETTINGS__`). */
  callSettings?: Record<string, unknown>
  /** The home and data folders of an earlier run, kept for this one (a restart); the caller removes it. */
  profile?: string
  /** Script run in every app page at document start, before the app (after the bridge). */
  initScript?: string
  /** More environment for the host (the engine's test media is on unless this turns it off). */
  env?: Record<string, string>
}

export interface RunningHost {
  /** Runs `fn(arg)` in the app page of window `label` and answers its (JSON) result. */
  evaluate<A, R>(label: string, fn: (arg: A) => R | Promise<R>, arg?: A, timeoutMs?: number): Promise<Awaited<R>>
  /** Windows whose page asked for work in the last few seconds. */
  labels(): string[]
  trace(): Promise<string>
  log(): Promise<string>
  dir: string
  stop(): Promise<void>
}

const PAGE_SCRIPT = `(function () {
  'use strict';
  const bridge = window.__LUMO_INTERNALS__;
  if (!bridge) return;
  // The quiet update check would lay its dialog over the pages a test drives.
  localStorage.setItem('zuno_startup_update_checked_at', String(Date.now() + 86400000));
  window.__LUMO_CALL_SETTINGS__ = __SETTINGS__;
  __INIT__
  const control = __CONTROL__;
  const label = bridge.label;
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  async function serve() {
    for (;;) {
      let job;
      try {
        const res = await fetch(control + '/next?label=' + encodeURIComponent(label));
        if (res.status !== 200) continue;
        job = await res.json();
      } catch (e) {
        await pause(200);
        continue;
      }
      let outcome;
      try {
        outcome = { id: job.id, ok: true, value: await (0, eval)(job.code) };
      } catch (e) {
        outcome = { id: job.id, ok: false, error: String(e) + (e && e.stack ? '\\n' + e.stack : '') };
      }
      try {
        await fetch(control + '/done', { method: 'POST', body: JSON.stringify(outcome) });
      } catch (e) {
        await pause(200);
      }
    }
  }
  serve();
})();
`

function body(req: IncomingMessage): Promise<string> {
  return new Promise((resolveBody) => {
    let text = ''
    req.on('data', (c: Buffer) => (text += c.toString()))
    req.on('end', () => resolveBody(text))
  })
}

class Control {
  readonly server: Server
  private nextId = 1
  private readonly queued: Job[] = []
  private readonly running = new Map<number, Job>()
  private readonly waiting = new Map<string, ServerResponse[]>()
  private readonly seen = new Map<string, number>()

  constructor() {
    this.server = createServer((req, res) => void this.route(req, res))
  }

  url(): string {
    return `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`
  }

  labels(): string[] {
    const recent = Date.now() - 15_000
    return [...this.seen].filter(([, at]) => at > recent).map(([label]) => label)
  }

  submit(label: string, code: string, timeoutMs: number): Promise<unknown> {
    return new Promise((resolveJob, reject) => {
      const timer = setTimeout(() => {
        this.running.delete(job.id)
        const queuedAt = this.queued.indexOf(job)
        if (queuedAt >= 0) this.queued.splice(queuedAt, 1)
        reject(new Error(`the host page "${label}" did not answer within ${timeoutMs} ms (seen: ${this.labels().join(', ') || 'none'})`))
      }, timeoutMs)
      const job: Job = {
        id: this.nextId++,
        label,
        code,
        settle: (outcome) => {
          clearTimeout(timer)
          if (outcome.ok) resolveJob(outcome.value)
          else reject(new Error(`in the host page "${label}": ${outcome.error}`))
        },
      }
      this.queued.push(job)
      this.dispatch(label)
    })
  }

  private dispatch(label: string): void {
    const waiting = this.waiting.get(label) ?? []
    while (waiting.length > 0) {
      const at = this.queued.findIndex((j) => j.label === label)
      if (at < 0) return
      const [job] = this.queued.splice(at, 1)
      this.running.set(job.id, job)
      const res = waiting.shift()!
      res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' })
      res.end(JSON.stringify({ id: job.id, code: job.code }))
    }
  }

  private async route(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://control')
    if (url.pathname === '/next') {
      const label = url.searchParams.get('label') ?? ''
      this.seen.set(label, Date.now())
      // A page posts its answer before it asks again: a job still out is one a new page load dropped.
      for (const job of [...this.running.values()].filter((j) => j.label === label).reverse()) {
        this.running.delete(job.id)
        this.queued.unshift(job)
      }
      const list = this.waiting.get(label) ?? []
      this.waiting.set(label, list)
      list.push(res)
      // An idle page asks again, which also tells that it is alive.
      const idle = setTimeout(() => {
        const at = list.indexOf(res)
        if (at >= 0) list.splice(at, 1)
        res.writeHead(204, { 'access-control-allow-origin': '*' })
        res.end()
      }, 5_000)
      res.once('close', () => clearTimeout(idle))
      this.dispatch(label)
      return
    }
    if (url.pathname === '/done' && req.method === 'POST') {
      const outcome = JSON.parse(await body(req)) as { id: number; ok: boolean; value?: unknown; error?: string }
      const job = this.running.get(outcome.id)
      this.running.delete(outcome.id)
      job?.settle(outcome)
      res.writeHead(204, { 'access-control-allow-origin': '*' })
      res.end()
      return
    }
    res.writeHead(404, { 'access-control-allow-origin': '*' })
    res.end()
  }
}

export async function launchHost(options: HostOptions): Promise<RunningHost> {
  const dir = await mkdtemp(join(tmpdir(), 'lumo-e2e-host-'))
  const profile = options.profile ?? dir
  const control = new Control()
  await new Promise<void>((r) => control.server.listen(0, '127.0.0.1', r))
  const script = join(dir, 'page.js')
  await writeFile(
    script,
    PAGE_SCRIPT.replace('__INIT__', () => options.initScript ?? '')
      .replace('__SETTINGS__', JSON.stringify(options.callSettings ?? {}))
      .replace('__CONTROL__', JSON.stringify(control.url())),
  )
  const trace = join(dir, 'trace.log')
  const logFile = join(dir, 'host.log')
  const env = {
    ...process.env,
    ...options.desktop.env,
    HOME: join(profile, 'home'),
    XDG_DATA_HOME: join(profile, 'data'),
    XDG_CACHE_HOME: join(profile, 'cache'),
    XDG_CONFIG_HOME: join(profile, 'config'),
    LUMO_API_BASE: options.server,
    LUMO_HOST_TEST_SCRIPT: script,
    LUMO_HOST_TRACE: trace,
    LUMO_RTC_TEST_MEDIA: '1',
    ...options.env,
  }
  const out = openSync(logFile, 'a')
  const child: ChildProcess = spawn(hostBinary(), [], { env, stdio: ['ignore', out, out] })
  closeSync(out)
  const exited = new Promise<void>((r) => child.once('exit', () => r()))
  const read = (file: string) => readFile(file, 'utf8').catch(() => '')

  return {
    dir,
    labels: () => control.labels(),
    evaluate: <A, R>(label: string, fn: (arg: A) => R | Promise<R>, arg?: A, timeoutMs = 30_000) =>
      control.submit(label, `(${fn.toString()})(${JSON.stringify(arg ?? null)})`, timeoutMs) as Promise<Awaited<R>>,
    trace: () => read(trace),
    log: () => read(logFile),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM')
        const killer = setTimeout(() => child.kill('SIGKILL'), 5_000)
        await exited
        clearTimeout(killer)
      }
      control.server.closeAllConnections()
      await new Promise<void>((r) => control.server.close(() => r()))
      await rm(dir, { recursive: true, force: true })
    },
  }
}

/** Signs the host in through its sign-in window and waits for the signed-in main window. */
export async function signInHost(host: RunningHost, telephone: string, password = 'lumo123'): Promise<void> {
  await until('the sign-in window', () => host.labels().includes('main_login'), 30_000)
  await host.evaluate(
    'main_login',
    async ({ telephone, password }) => {
      const find = async (selector: string) => {
        for (let i = 0; i < 400; i++) {
          const el = document.querySelector(selector)
          if (el) return el as HTMLInputElement
          await new Promise((r) => setTimeout(r, 50))
        }
        throw new Error(`no ${selector}`)
      }
      const type = (input: HTMLInputElement, text: string) => {
        input.focus()
        input.value = text
        input.dispatchEvent(new Event('input', { bubbles: true }))
        input.dispatchEvent(new Event('change', { bubbles: true }))
      }
      type(await find('input[name="telephone"]'), telephone)
      type(await find('input[name="password"]'), password)
      const button = Array.from(document.querySelectorAll('button')).find((b) => (b.textContent ?? '').trim() === '登录')
      if (!button) throw new Error('no 登录 button')
      button.click()
      return true
    },
    { telephone, password },
  )
  await until('the signed-in main window', () => host.labels().includes('main'), 30_000)
  await host.evaluate(
    'main',
    async () => {
      const bridge = (window as unknown as { __LUMO_INTERNALS__: { invoke(cmd: string): Promise<unknown> } }).__LUMO_INTERNALS__
      for (let i = 0; i < 600; i++) {
        // The sign-in window is retired once the signed-in shell is up in main.
        const windows = (await bridge.invoke('window|list')) as { label: string; visible: boolean }[]
        const alone = windows.length === 1 && windows[0].label === 'main' && windows[0].visible
        if (alone && document.querySelector('.record-list')) return true
        await new Promise((r) => setTimeout(r, 50))
      }
      throw new Error('the signed-in conversation list never showed')
    },
    undefined,
    40_000,
  )
}

/** Waits in the host's main page for `selector` (enabled, when a button) and clicks it there. */
export function hostClick(host: RunningHost, selector: string): Promise<boolean> {
  return host.evaluate(
    'main',
    async (css) => {
      for (let i = 0; i < 400; i++) {
        const el = document.querySelector<HTMLElement>(css)
        if (el && !(el as HTMLButtonElement).disabled) {
          el.click()
          return true
        }
        await new Promise((r) => setTimeout(r, 50))
      }
      throw new Error(`nothing to click at ${css}`)
    },
    selector,
  )
}

/** Whether the host's main page shows `selector` now. */
export const hostHas = (host: RunningHost, selector: string) =>
  host.evaluate('main', (css) => document.querySelector(css) !== null, selector)
