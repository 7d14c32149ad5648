// Entry of every window. The sign-in window is asked for before anything else loads, when the
// answer is already known; the application shell follows once that request has settled, so its
// loading does not hold up the request's round trips to the host.
import { requestSignInWindowEarly } from './shell/boot/early'

requestSignInWindowEarly()
  .then(() => import('./shell/boot/mount'))
  .then(({ mountApp }) => mountApp())
  .catch((e: unknown) => console.error('应用启动失败', e))
