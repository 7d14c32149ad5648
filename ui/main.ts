// Entry of every window. The sign-in window is asked for before anything else loads, when the
// answer is already known; the application shell follows once that request has settled, so its
// loading does not hold up the request's round trips to the host. A window the host is closing
// (its own sign-in window stands) loads nothing more.
import { requestSignInWindowEarly } from './shell/boot/early'

requestSignInWindowEarly()
  .then(async (carriesOn) => {
    if (!carriesOn) return
    const { mountApp } = await import('./shell/boot/mount')
    mountApp()
  })
  .catch((e: unknown) => console.error('应用启动失败', e))
