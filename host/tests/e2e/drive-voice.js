// Test-only page script (LUMO_HOST_TEST_SCRIPT) for e2e/tests/voice-host.test.ts. Signs in as 张三, opens
// 李四's chat and records a voice message, reporting each step as a page event (traced):
//   "e2e-recording"  the recorder runs (the test looks at the window and lets the tone play)
//   "e2e-sent"       once 李四's "录好了" is in, "发送语音" was pressed and the service confirmed the
//                    voice message: where its bubble is in the page, for the test's click
//   "e2e-played"     after that click, its audio played: {duration, ended, currentTime}
//   "e2e-failed"     anything else, with the recorder's notice when it showed one
(function () {
  'use strict';
  const bridge = window.__LUMO_INTERNALS__;
  if (!bridge) return;
  const report = (event, payload) => bridge.emit(event, payload === undefined ? null : payload);
  const fail = (e) => report('e2e-failed', bridge.label + ': ' + String((e && e.message) || e));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const textOf = (el) => (el.textContent || '').trim();
  // A notice of the recorder ends the wait at once: it says why nothing records.
  const notice = () => Array.from(document.querySelectorAll('.el-message')).map(textOf).find((t) => /录音|麦克风|语音/.test(t));
  async function until(find, what, ms = 60000) {
    const end = Date.now() + ms;
    for (;;) {
      const said = notice();
      if (said) throw new Error(said + ' (waiting for ' + what + ')');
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
  }
  // Every media element the page plays, to see that the bubble's audio did.
  const played = [];
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    played.push(this);
    return play.call(this);
  };
  const inChat = (text) => textOf(document.querySelector('.chat-messages') || document.body).includes(text);

  async function signIn() {
    const telephone = await until(() => document.querySelector('input[name="telephone"]'), 'the sign-in form');
    type(telephone, '13800000001');
    type(document.querySelector('input[name="password"]'), 'lumo123');
    const button = Array.from(document.querySelectorAll('button')).find((b) => textOf(b) === '登录');
    if (!button) throw new Error('no 登录 button');
    button.click();
  }

  async function record() {
    const entry = await until(() => Array.from(document.querySelectorAll('.record-item')).find((el) => textOf(el).includes('李四')), '李四 in the list');
    entry.click();
    await until(() => location.pathname === '/chat/group-chat' && inChat('发段语音'), "李四's chat");
    (await until(() => document.querySelector('.composer .voice-start'), 'the microphone button')).click();
    await until(() => document.querySelector('.composer .voice-send'), 'the recording');
    await report('e2e-recording');
    await until(() => inChat('录好了'), "李四's 录好了", 90000);
    document.querySelector('.composer .voice-send').click();
    const bubble = await until(() => document.querySelector('.chat-messages .voice.mine'), 'my voice bubble');
    // Confirmed: the bubble's spinner is gone and the audio is on the service.
    await until(() => !bubble.closest('.bubble-row').querySelector('.state.is-loading'), 'the confirmation');
    bubble.scrollIntoView({ block: 'end' });
    const at = bubble.getBoundingClientRect();
    await report('e2e-sent', { x: Math.round(at.left + at.width / 2), y: Math.round(at.top + at.height / 2) });
    // The test clicks it for real: a script's click is no gesture, and WebKit refuses to play without one.
    const audio = await until(() => played.find((m) => m.error || (m.duration > 0 && (m.ended || m.currentTime > 0))), 'the audio to play');
    if (audio.error) throw new Error('the voice does not play: ' + audio.error.code + ' ' + audio.error.message);
    await report('e2e-played', { duration: audio.duration, ended: audio.ended, currentTime: audio.currentTime });
  }

  // The startup update offer would cover the chat: the check counts as just done.
  localStorage.setItem('zuno_startup_update_checked_at', String(Date.now()));
  const handedOver = new URLSearchParams(location.search).has('user');
  if (bridge.label === 'main_login') signIn().catch(fail);
  else if (bridge.label === 'main' && handedOver) record().catch(fail);
})();
