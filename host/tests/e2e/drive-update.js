// Test-only page script (LUMO_HOST_TEST_SCRIPT) for update_e2e.sh, run in the sign-in window. It
// reports through page events, which the host writes to its trace:
//   "e2e-offered"    the check the tray would start ("tray-check-update") offered 3.3.0
//   "e2e-downloaded" after 立即更新: the percentages the dialog showed and the message it ended with
//   "e2e-refused"    once the manifest offers the tampered 3.3.1: the message shown after 立即更新
//   "e2e-cancelled"  once it offers 3.3.2 (served slowly): 取消下载 pressed mid-way, the message shown
// then ends the process.
(function () {
  'use strict';
  const bridge = window.__LUMO_INTERNALS__;
  if (!bridge) return;
  // The quiet check after start would race the test's own check.
  localStorage.setItem('zuno_startup_update_checked_at', String(Date.now()));
  if (bridge.label !== 'main_login') return;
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
  const textOf = (el) => (el && el.textContent ? el.textContent.trim() : '');
  const dialog = () => document.querySelector('.update-layer');
  const button = (text) => Array.from(document.querySelectorAll('.update-layer button')).find((b) => textOf(b) === text);
  // Only messages that appeared after `since` (a set of message elements already on screen) count.
  const messages = () => new Set(document.querySelectorAll('.el-message'));
  const message = (text, since) =>
    Array.from(messages()).filter((m) => !since.has(m)).map(textOf).find((t) => t.includes(text));

  async function offerAndAccept(version) {
    await bridge.emit('tray-check-update', null);
    await until(() => textOf(dialog()).includes('发现新版本 ' + version), 'the offer of ' + version);
    const offered = textOf(dialog());
    const before = messages();
    button('立即更新').click();
    return { offered, before };
  }

  async function run() {
    await until(async () => {
      const windows = await bridge.invoke('window|list');
      return windows.length === 1 && windows[0].visible;
    }, 'the sign-in window alone on screen');
    await until(() => document.querySelector('input[name="telephone"]'), 'the sign-in form');

    const first = await offerAndAccept('3.3.0');
    await report('e2e-offered', first.offered);
    const percents = new Set();
    const watch = setInterval(() => {
      const p = document.querySelector('.update-layer .update-percent');
      if (p && textOf(p)) percents.add(textOf(p));
    }, 10);
    const done = await until(() => message('更新包已下载', first.before) || message('下载更新失败', first.before),
      'the end of the download');
    clearInterval(watch);
    await report('e2e-downloaded', { percents: Array.from(percents), message: done, dialogOpen: dialog() !== null });

    const manifestUrl = (bridge.apiBase || 'http://127.0.0.1:8610') + '/app/update.json';
    await until(async () => (await bridge.invoke('check_for_update', { manifestUrl })).latest_version === '3.3.1',
      'the manifest of 3.3.1');
    const second = await offerAndAccept('3.3.1');
    const refused = await until(() => message('下载更新失败', second.before) || message('更新包已下载', second.before),
      'the end of the second download');
    await report('e2e-refused', { message: refused, dialogOpen: dialog() !== null });

    await until(async () => (await bridge.invoke('check_for_update', { manifestUrl })).latest_version === '3.3.2',
      'the manifest of 3.3.2');
    const third = await offerAndAccept('3.3.2');
    const shown = await until(() => {
      const p = textOf(document.querySelector('.update-layer .update-percent'));
      return p !== '' && p !== '0%' && p !== '100%' ? p : null;
    }, 'progress of the slow download');
    button('取消下载').click();
    await sleep(0);  // the dialog re-renders after this task
    const status = textOf(document.querySelector('.update-layer .update-status-text'));
    const cancelled = await until(() => message('已取消更新下载', third.before) || message('下载更新失败', third.before) ||
      message('更新包已下载', third.before), 'the end of the cancelled download');
    await report('e2e-cancelled', { shown, status, message: cancelled, dialogOpen: dialog() !== null });
    await bridge.invoke('process|exit', { code: 0 });
  }
  window.addEventListener('DOMContentLoaded', () => run().catch(fail));
})();
