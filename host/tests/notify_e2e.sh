#!/usr/bin/env bash
# The real host and UI signed in against a real lumo-server, in a private D-Bus session with a real
# system tray (trayer, so a hidden window can come back), notification daemon (dunst) and sound server
# (PulseAudio with a null sink), under Xvfb:
#   hidden window:  李四's message raises a Notify naming him with his picture (image-data) and the
#                   text escaped for the daemon's markup, a sound stream on the sound server and the tray flash
#   my own copy ("109"), the conversation on screen, the focused window: no Notify
#   play_call_sound: a stream stays on the sound server until stop_call_sound
set -uo pipefail
host=${1:?usage: notify_e2e.sh <lumo-im> <lumo-server>}
server=${2:?usage: notify_e2e.sh <lumo-im> <lumo-server>}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${NOTIFY_E2E_IN_SESSION:-}" ]; then
  NOTIFY_E2E_IN_SESSION=1 exec timeout 170 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

source "$here/desktop/session.sh"
work=$(mktemp -d)
server_pid=
host_pid=
monitor_pid=
subscribe_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
  [ -n "$subscribe_pid" ] && kill "$subscribe_pid" 2>/dev/null
  desktop_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
trace="$work/trace.log"
notifies="$work/notify.log"
. "$here/desktop/checks.sh"
show_logs() {
  echo "--- trace"; cat "$trace" 2>/dev/null
  echo "--- notifications"; notified 2>/dev/null
  echo "--- host stderr"; tail -n 40 "$work/host.log" 2>/dev/null
  echo "--- dunst"; tail -n 20 "$work/dunst.log" 2>/dev/null
  echo "--- pulseaudio"; tail -n 20 "$work/pulse.log" 2>/dev/null
}
step() { wait_for 60 traced " page-event $1" || traced ' page-event e2e-failed ' || fail "the page never reported $1"; report; }

desktop_start "$work" tray sound || fail "the tray or the sound server did not start"
# A daemon that reads markup in bodies, as most desktops' do: message text must reach it escaped.
printf '[global]\n    markup = full\n' >"$work/dunstrc-markup"
dunst -print -config "$work/dunstrc-markup" >"$work/dunst.log" 2>&1 &
desktop_pids+=($!)
desktop_wait 20 desktop_has_owner org.freedesktop.Notifications || fail "dunst did not start"
report
dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" >"$notifies" 2>&1 &
monitor_pid=$!
pactl subscribe >"$work/pulse-events.log" 2>&1 &
subscribe_pid=$!

# The Notify calls seen so far as JSON lines: {"summary", "body", "image"}.
notified() {
  /usr/bin/python3 - "$notifies" <<'PY'
import json, re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
for call in text.split("method call")[1:]:
    strings = re.findall(r'^\s+string "(.*)"$', call, re.M)
    if len(strings) < 4:
        continue
    print(json.dumps({"summary": strings[2], "body": strings[3], "image": '"image-data"' in call}, ensure_ascii=False))
PY
}
# Read whole, never piped into an early-exiting grep (pipefail would call that a failure).
notified_with() { [[ "$(notified)" == *"$1"* ]]; }
sink_inputs() { pactl list short sink-inputs 2>/dev/null | wc -l; }

start_service "$server" "$work/server" --demo --admin-token t
report

# push <sender> <action> <content>: a message to 张三 (user 1), delivered as the service delivers messages.
push() {
  python3 - "$port" "$@" <<'PY' || fail "the admin push of $3 failed"
import json, sys, urllib.request
port, sender, action, content = sys.argv[1:]
body = json.dumps({"uid": 1, "action": action, "content": content, "sender": sender, "receiver": "1", "format": "0"}).encode()
request = urllib.request.Request(f"http://127.0.0.1:{port}/admin/push", body, {"x-admin-token": "t", "Content-Type": "application/json"})
assert json.load(urllib.request.urlopen(request))["code"] == 200
PY
}
# Every notice starts in arrival order: once 王五's barrier was notified, the ones before it had their turn.
barrier() {
  push 3 0 "$1"
  wait_for 60 notified_with "\"body\": \"$1\"" || fail "王五's $1 raised no notification"
  report
}

LUMO_API_BASE="http://127.0.0.1:$port" LUMO_HOST_TEST_SCRIPT="$here/e2e/drive-notify.js" LUMO_HOST_TRACE="$trace" \
  "$host" >"$work/host.log" 2>&1 &
host_pid=$!

step e2e-hidden
push 2 0 "后台消息提醒 & <3"
wait_for 60 notified_with '"body": "后台消息提醒' || fail "李四's message raised no notification while main was hidden"
report
# dunst reads markup in the body: the text arrives escaped, so it shows as it was written.
notified_with '{"summary": "李四", "body": "后台消息提醒 &amp; &lt;3", "image": true}' \
  || fail "the notification does not name 李四 with his picture and the text as written: $(notified | grep -F 后台消息提醒)"
wait_for 30 traced ' invoke main set_tray_flash$' || fail "the tray was not asked to flash"
wait_for 30 traced ' tray-image marked$' || fail "the tray icon did not flash"
wait_for 30 grep -q "Event 'new' on sink-input" "$work/pulse-events.log" || fail "no sound stream reached the sound server"
push 1 109 "我自己的消息"
barrier "分隔消息一"
notified_with '我自己的消息' && fail "my own message from another device raised a notification"

step e2e-chat-open
push 2 0 "正在看的对话"
barrier "分隔消息二"
notified_with '正在看的对话' && fail "the conversation on screen raised a notification"

step e2e-focused
# The focus gain stops the flashing: a set_tray_flash after main gained the focus. The page shows and
# focuses main by itself once the barrier is in, so this may have happened before the step is seen.
flash_set_after_focus() {
  awk '/ page-event e2e-chat-open/ { on = 1 } on && / focus-gained main$/ { focused = 1 }
       focused && / invoke main set_tray_flash$/ { ok = 1 } END { exit !ok }' "$trace"
}
wait_for 30 flash_set_after_focus || fail "the focus gain did not stop the tray flash"
frames() { grep -c ' tray-image ' "$trace"; }
last_image_is() { [ "$(grep ' tray-image ' "$trace" | tail -n 1 | awk '{print $3}')" = "$1" ]; }
wait_for 30 last_image_is normal || fail "the tray icon did not settle on its normal image once focused"
# A loop still running would draw a frame every 450 ms.
settled=$(frames)
sleep 1.5
[ "$(frames)" -eq "$settled" ] || fail "the tray icon kept flashing after the focus gain"
push 2 0 "前台消息"
step e2e-hidden-again
barrier "分隔消息三"
notified_with '前台消息' && fail "a message in the focused window raised a notification"

step e2e-ringing
traced ' page-event e2e-ringing {"ok":null}$' || fail "play_call_sound did not play: $(grep -m1 ' page-event e2e-ringing ' "$trace")"
wait_for 30 bash -c '[ "$(pactl list short sink-inputs | wc -l)" -ge 1 ]' || fail "no stream on the sound server while the call rings"
report
# The ring tone is shorter than this: the stream lasting past its end shows the ring loops.
ringing_since=$SECONDS
until [ $((SECONDS - ringing_since)) -ge 4 ]; do
  [ "$(sink_inputs)" -ge 1 ] || { fail "the ring stream ended before stop_call_sound"; break; }
  sleep 0.2
done
push 3 0 "停止铃声"
step e2e-ring-stopped
wait_for 30 bash -c '[ "$(pactl list short sink-inputs | wc -l)" -eq 0 ]' || fail "the ring stream stayed after stop_call_sound"
traced ' sound-stop call' || fail "no sound-stop traced"

push 3 0 "测试结束"
wait_for 30 bash -c "! kill -0 $host_pid 2>/dev/null" || fail "the host did not end after process|exit"
wait "$host_pid"
code=$?
host_pid=
[ "$code" -eq 0 ] || fail "host exit code $code, expected 0"
traced ' page-event e2e-failed ' && fail "$(grep -m1 ' page-event e2e-failed ' "$trace")"
report
echo "host notifications end-to-end passed"
