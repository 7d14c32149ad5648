// Test-only page script (LUMO_HOST_TEST_SCRIPT) for notify_e2e.sh. Signs in as 张三, then walks the
// main window through the states the test checks, reporting each step as a page event (traced):
//   "e2e-hidden"       main hidden; the test pushes 李四's message, my own "109" and 王五's barrier
//   "e2e-chat-open"    once the barrier is in, 李四's chat is the page of the hidden window
//   "e2e-focused"      once the next barrier is in, main is shown and has the focus
//   "e2e-hidden-again" 李四's message popped up in the focused window; main hidden again
//   "e2e-ringing"      once the next barrier is in: message sound off, play_call_sound answered
//   "e2e-ring-stopped" once 王五's "停止铃声" is in: stop_call_sound answered
// and ends the process with 0 once 王五's "测试结束" is in.
(function () {
  'use strict';
  const bridge = window.__LUMO_INTERNALS__;
  if (!bridge) return;
  const report = (event, payload) => bridge.emit(event, payload === undefined ? null : payload);
  const fail = (e) => report('e2e-failed', bridge.label + ': ' + String((e && e.message) || e));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function until(find, what, ms = 60000) {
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
  const entryOf = (name) => Array.from(document.querySelectorAll('.record-item')).find((el) => textOf(el).includes(name));
  const arrived = (text) => until(() => Array.from(document.querySelectorAll('.record-item')).some((el) => textOf(el).includes(text)), text);
  const state = () => bridge.invoke('window|state', { label: 'main' });

  async function signIn() {
    const telephone = await until(() => document.querySelector('input[name="telephone"]'), 'the sign-in form');
    type(telephone, '13800000001');
    type(document.querySelector('input[name="password"]'), 'lumo123');
    const button = Array.from(document.querySelectorAll('button')).find((b) => textOf(b) === '登录');
    if (!button) throw new Error('no 登录 button');
    button.click();
  }

  async function walk() {
    await until(async () => {
      const windows = await bridge.invoke('window|list');
      return windows.length === 1 && windows[0].label === 'main' && windows[0].visible;
    }, 'main to replace the sign-in window');
    await until(() => entryOf('李四'), 'the conversation list');

    await bridge.invoke('window|hide', { label: 'main' });
    await report('e2e-hidden');

    await arrived('分隔消息一');
    entryOf('李四').click();
    await until(() => location.pathname === '/chat/group-chat', '李四\'s chat');
    // Opening a chat shows the window; the chat stays on screen behind a hidden window.
    await until(async () => (await state()).visible, 'the window shown by the chat');
    await bridge.invoke('window|hide', { label: 'main' });
    await report('e2e-chat-open');

    await until(() => document.querySelector('.chat-messages') && textOf(document.querySelector('.chat-messages')).includes('正在看的对话'), 'the message in the open chat');
    await arrived('分隔消息二');
    history.back();
    await until(() => location.pathname === '/', 'the conversation list again');
    await bridge.invoke('window|show', { label: 'main' });
    await bridge.invoke('window|set_focus', { label: 'main' });
    await until(async () => (await state()).focused, 'the focus');
    await report('e2e-focused');

    await until(() => Array.from(document.querySelectorAll('.message-popup')).some((el) => textOf(el).includes('前台消息')), 'the pop-up');
    await bridge.invoke('window|hide', { label: 'main' });
    await report('e2e-hidden-again');

    await arrived('分隔消息三');
    localStorage.setItem('zuno_notification_sounds', JSON.stringify({ message: false, voice: true, video: true }));
    await report('e2e-ringing', await bridge.invoke('play_call_sound').then((v) => ({ ok: v }), (e) => ({ error: String(e) })));
    await arrived('停止铃声');
    await report('e2e-ring-stopped', await bridge.invoke('stop_call_sound'));
    await arrived('测试结束');
    await bridge.invoke('process|exit', { code: 0 });
  }

  const handedOver = new URLSearchParams(location.search).has('user');
  if (bridge.label === 'main_login') signIn().catch(fail);
  else if (bridge.label === 'main' && handedOver) walk().catch(fail);
})();
