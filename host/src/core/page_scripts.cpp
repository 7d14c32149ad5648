/*
 * Builds the script text that connects an app page to the host. The bridge script defines the
 * page-side objects for commands, channels and events; the click script relies on them to pass
 * links to the host, so the bridge must have run in the page before such a click is handled.
 * Values from the host are added as call arguments at the end of the bridge function.
 */
#include "core/page_scripts.hpp"

#include <nlohmann/json.hpp>

namespace lumo {

namespace {

// A second run in the same page returns early and keeps existing listeners. Channel objects are
// known by membership in a set, not by their shape, and travel as { __channel: id }; the host's
// messages are routed back by that id. Each listen call wraps its handler, so one function
// registered twice can be removed separately. Events go to a copy of the listener set, so handlers
// may unsubscribe while one is delivered.
constexpr const char* kBridge = R"js(
(function (transport, label, nonce, apiBase) {
  'use strict';
  if (window.__LUMO_INTERNALS__) return;
  const channels = new Map();
  const channelObjects = new WeakSet();
  const listeners = new Map();
  let nextChannel = 1;

  const wire = (value) => JSON.stringify(value, (key, v) =>
    (v !== null && typeof v === 'object' && channelObjects.has(v)) ? { __channel: v.id } : v);

  async function invoke(cmd, args) {
    let text;
    try {
      text = await transport.send(wire({ nonce, cmd, args: args === undefined ? {} : args }));
    } catch (e) {
      throw String((e && e.message) || e);
    }
    const answer = JSON.parse(text);
    if (answer.ok) return answer.value;
    throw String(answer.error);
  }

  function channel(onmessage) {
    const ch = { id: nextChannel++, onmessage };
    channelObjects.add(ch);
    channels.set(ch.id, ch);
    return ch;
  }

  async function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(event).add(entry);
    return () => { const set = listeners.get(event); if (set) set.delete(entry); };
  }

  function emit(event, payload) {
    return invoke('event|emit', { event, payload: payload === undefined ? null : payload }).then(() => undefined);
  }

  function receive(message) {
    if (message.kind === 'event') {
      for (const handler of Array.from(listeners.get(message.event) || [])) {
        try { handler(message.payload); } catch (e) { console.error(e); }
      }
    } else if (message.kind === 'channel') {
      const ch = channels.get(message.id);
      if (ch && typeof ch.onmessage === 'function') ch.onmessage(message.payload);
    }
  }

  const internals = Object.freeze({ label, apiBase, invoke, channel, listen, emit, __receive: receive });
  Object.defineProperty(window, '__LUMO_INTERNALS__', { value: internals });
  Object.defineProperty(window, '__LUMO__', { value: Object.freeze({ invoke }) });
  Object.defineProperty(window, 'isLumoHost', { value: true });
})()js";  // the call's arguments follow

// A click is handed over only if it is an unhandled primary-button click on a link meant for a new
// window, with a listed protocol and a different origin host or protocol. The composed path is
// searched so that a link is found when the click lands on an element inside it.
constexpr const char* kOpenerClick = R"js(
(function () {
  'use strict';
  const handedOver = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((n) => n instanceof Element && n.tagName === 'A' && n.hasAttribute('href'));
    if (!link) return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(link.href, location.href); } catch (_) { return; }
    if (!handedOver.includes(url.protocol)) return;
    if (url.protocol === location.protocol && url.host === location.host) return;
    e.preventDefault();
    window.__LUMO_INTERNALS__.invoke('opener|open', { url: url.href }).catch((err) => console.error(err));
  });
})();
)js";

}  // namespace

std::string bridgeScript(const std::string& transport, const std::string& label, const std::string& nonce,
                         const std::optional<std::string>& apiBase) {
    const nlohmann::json base = apiBase ? nlohmann::json(*apiBase) : nlohmann::json(nullptr);
    // The label, nonce and base are serialized as JSON, so quotes in them cannot break the script.
    // The transport is pasted in unquoted and must be a JavaScript expression.
    return std::string(kBridge) + transport + ", " + nlohmann::json(label).dump() + ", " +
           nlohmann::json(nonce).dump() + ", " + base.dump() + ");\n";
}

std::string openerClickScript() { return kOpenerClick; }

}  // namespace lumo
