// Test-only page script (LUMO_HOST_TEST_SCRIPT) for signin_e2e.sh. It reports through
// page events, which the host writes to its trace:
//   sign-in window:  "e2e-ready" once the form is up; after a press on the title bar
//                    (the test's drag), fills the form and presses 登录 ("e2e-submitted")
//   new main window: "e2e-shell" with what the signed-in shell shows; once 李四's message is in,
//                    opens that chat and reports "e2e-avatar" (where his avatar is); after the test's
//                    click there, "e2e-card" (the card's box and the window's size), then ends the process
(function () {
  'use strict';
  const bridge = window.__LUMO_INTERNALS__;
  if (!bridge) return;
  // The quiet update check would lay its dialog over the pages this test clicks in.
  localStorage.setItem('zuno_startup_update_checked_at', String(Date.now() + 86400000));
  const report = (event, payload) => bridge.emit(event, payload === undefined ? null : payload);
  const fail = (e) => report('e2e-failed', bridge.label + ': ' + String((e && e.message) || e));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function until(find, what, ms = 20000) {
    const end = Date.now() + ms;
    for (;;) {
      const found = await find();
      if (found) return found;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(50);
    }
  }
  function type(input, text) {
    input.focus();
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }
  const textOf = (el) => (el.textContent || '').trim();

  async function signIn() {
    const telephone = await until(() => document.querySelector('input[name="telephone"]'), 'the sign-in form');
    const pressed = new Promise((resolve) => {
      document.addEventListener('mousedown', (e) => {
        if (e.target instanceof Element && e.target.closest('[data-drag-region]')) resolve();
      });
    });
    await report('e2e-ready');
    await pressed;
    await sleep(1000);  // let the drag finish before the form is used
    type(telephone, '13800000001');
    type(document.querySelector('input[name="password"]'), 'lumo123');
    const button = Array.from(document.querySelectorAll('button')).find((b) => textOf(b) === '登录');
    if (!button) throw new Error('no 登录 button');
    button.click();
    await report('e2e-submitted');
  }

  async function checkShell() {
    // Wait until the sign-in window has been retired and this window is the visible one.
    await until(async () => {
      const windows = await bridge.invoke('window|list');
      return windows.length === 1 && windows[0].label === 'main' && windows[0].visible;
    }, 'main to replace the sign-in window');
    const menu = await until(() => {
      const items = Array.from(document.querySelectorAll('.menu-bar [title]')).map((el) => el.getAttribute('title'));
      return items.includes('聊天') ? items : null;
    }, 'the side menu');
    await report('e2e-shell', {
      toolBar: document.querySelector('.tool-bar[data-drag-region]') !== null,
      chat: menu.includes('聊天'),
      signInForm: document.querySelector('input[name="password"]') !== null,
    });
    await checkCard();
    await bridge.invoke('process|exit', { code: 0 });
  }

  // The user card opens where 李四's avatar is clicked, inside the window.
  async function checkCard() {
    const entry = await until(
      () => Array.from(document.querySelectorAll('.record-item')).find((el) => textOf(el).includes('李四')),
      'the conversation with 李四',
    );
    entry.click();
    const avatar = await until(() => {
      const all = document.querySelectorAll('.bubble-row.others .avatar');
      return all.length >= 15 ? all[all.length - 1] : null;
    }, 'his latest avatar in the chat');
    avatar.scrollIntoView({ block: 'end' });
    await sleep(300);
    const a = avatar.getBoundingClientRect();
    await report('e2e-avatar', { x: Math.round(a.left + a.width / 2), y: Math.round(a.top + a.height / 2) });
    const card = await until(() => document.querySelector('.user-card'), 'the user card');
    await sleep(300);  // placed after its content arrived
    const c = card.getBoundingClientRect();
    await report('e2e-card', {
      left: Math.round(c.left), top: Math.round(c.top), right: Math.round(c.right), bottom: Math.round(c.bottom),
      width: window.innerWidth, height: window.innerHeight, name: textOf(card.querySelector('.card-name') || card),
    });
  }

  const handedOver = new URLSearchParams(location.search).has('user');
  if (bridge.label === 'main_login') signIn().catch(fail);
  else if (bridge.label === 'main' && handedOver) checkShell().catch(fail);
})();
