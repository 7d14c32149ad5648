// Test-only page script (LUMO_HOST_TEST_SCRIPT) for tray_e2e.sh. Every app page reports each host
// event it receives as the page event "tray-e2e-got" {label, event, payload}, which the host writes
// to its trace. After "win-hide", once its window is hidden and without focus, the page starts the
// tray flashing and sets an unread count of 3, as the UI does when a message arrives meanwhile.
// Once it heard "win-show", whenever its window loses the focus the page sets a higher count (11, 12, ...),
// as if a message came.
(function () {
  'use strict';
  const bridge = window.__LUMO_INTERNALS__;
  if (!bridge) return;
  const fail = (e) => bridge.emit('tray-e2e-failed', bridge.label + ': ' + String((e && e.message) || e));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function messageWhileAway() {
    for (let i = 0; i < 200; i++) {
      const state = await bridge.invoke('window|state');
      if (!state.visible && !state.focused) break;
      await sleep(50);
    }
    await bridge.invoke('set_tray_flash', { flashing: true });
    await bridge.invoke('window|set_badge_count', { count: 3 });
  }
  let unread = 10;
  let shown = false;
  bridge
    .listen('window-focus', ({ focused }) => {
      if (shown && !focused) bridge.invoke('window|set_badge_count', { count: ++unread }).catch(fail);
    })
    .catch(fail);
  for (const event of ['win-show', 'win-hide', 'tray-check-update', 'tray-about', 'notification-setting']) {
    bridge
      .listen(event, (payload) => {
        bridge.emit('tray-e2e-got', { label: bridge.label, event, payload }).catch(fail);
        if (event === 'win-hide') messageWhileAway().catch(fail);
        if (event === 'win-show') shown = true;
      })
      .then(() => bridge.emit('tray-e2e-listening', { label: bridge.label, event }))
      .catch(fail);
  }
})();
