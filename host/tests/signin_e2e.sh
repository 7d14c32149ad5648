#!/usr/bin/env bash
# The real host with the real UI against a real lumo-server, under Xvfb:
#   start:   "main_login" is shown at once and the hidden "main" never is; only the start page reports
#   drag:    a mouse press on the sign-in window's title bar moves the frameless window (xdotool)
#   sign-in: a test-only page script fills 13800000001 / lumo123 and presses 登录; a visible "main"
#            with the signed-in shell replaces "main_login"
#   card:    李四's message arrives; a real click on his avatar opens the user card at the click, wholly inside
#            the window; the page's process|exit ends the host with 0
set -uo pipefail
host=${1:?usage: signin_e2e.sh <lumo-im> <lumo-server>}
server=${2:?usage: signin_e2e.sh <lumo-im> <lumo-server>}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${SIGNIN_E2E_IN_XVFB:-}" ]; then
  SIGNIN_E2E_IN_XVFB=1 exec timeout 150 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
server_pid=
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
unset DBUS_SESSION_BUS_ADDRESS
trace="$work/trace.log"
. "$here/desktop/checks.sh"
show_logs() {
  echo "--- trace"; cat "$trace" 2>/dev/null
  echo "--- host stderr"; tail -n 40 "$work/host.log" 2>/dev/null
  echo "--- server log"; tail -n 20 "$work/server.log" 2>/dev/null
}

start_service "$server" "$work/server" --demo --admin-token t
report

LUMO_API_BASE="http://127.0.0.1:$port" LUMO_HOST_TEST_SCRIPT="$here/e2e/drive-signin.js" LUMO_HOST_TRACE="$trace" \
  "$host" >"$work/host.log" 2>&1 &
host_pid=$!

wait_for 60 traced ' page-event e2e-ready ' || fail "the sign-in form never came up"
report
traced ' shown main_login$' || fail "main_login was not shown"
traced ' shown main$' && fail "the hidden main window was shown before sign-in"
traced ' start sign-in-first$' || fail "a first start did not open the sign-in window at once"
wait_for 20 traced ' start-page sign-in$' || fail "the start page did not report that this start ends at sign-in"

# Drag the frameless sign-in window by its title bar (30 px high; window buttons sit on the right).
win=$(xdotool search --name '^登录 - Lumo IM\+$' | head -n 1)
geometry() { xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y)=' | tr '\n' ' '; }
before=$(geometry)
eval "$before"
xdotool mousemove $((X + 120)) $((Y + 15)) mousedown 1
sleep 0.5
for step in 1 2 3 4 5; do xdotool mousemove $((X + 120 + step * 20)) $((Y + 15 + step * 15)); sleep 0.05; done
xdotool mouseup 1
after=$(geometry)
eval "$after"
[ "$before" != "$after" ] || fail "dragging the title bar did not move the window ($before)"
echo "sign-in window moved from $before to $after"

wait_for 60 traced ' page-event e2e-shell ' || traced ' page-event e2e-failed ' || fail "the signed-in main window never reported"
report
# 李四 writes to 张三 (user 1), delivered as the service delivers messages: enough of them that his
# latest avatar sits low in the window.
python3 - "$port" <<'PY' || fail "the admin push of 李四's messages failed"
import json, sys, urllib.request
for n in range(15):
    body = json.dumps({"uid": 1, "action": "0", "content": f"你好 {n}", "sender": "2", "receiver": "1", "format": "0"}).encode()
    request = urllib.request.Request(f"http://127.0.0.1:{sys.argv[1]}/admin/push", body, {"x-admin-token": "t", "Content-Type": "application/json"})
    assert json.load(urllib.request.urlopen(request))["code"] == 200
PY
wait_for 60 traced ' page-event e2e-avatar ' || traced ' page-event e2e-failed ' || fail "the chat with 李四 never showed his avatar"
report
field() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
avatar=$(grep -m1 ' page-event e2e-avatar ' "$trace" | sed 's/.* page-event e2e-avatar //')
main=$(xdotool search --name 'Lumo' | while read -r w; do xdotool getwindowname "$w" | grep -qv '登录' && echo "$w"; done | tail -n 1)
eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y)=')"
click_x=$(field "$avatar" x)
click_y=$(field "$avatar" y)
xdotool mousemove $((X + click_x)) $((Y + click_y)) click 1
wait_for 30 traced ' page-event e2e-card ' || traced ' page-event e2e-failed ' || fail "no user card after clicking the avatar"
report
card=$(grep -m1 ' page-event e2e-card ' "$trace" | sed 's/.* page-event e2e-card //')
echo "avatar at $avatar, card $card"
python3 - "$card" "$click_x" "$click_y" <<'PY' || fail "the card is not at the click ($click_x, $click_y) inside the window: $card"
import json, sys
c, x, y = json.loads(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
assert 0 <= c["left"] and 0 <= c["top"] and c["right"] <= c["width"] and c["bottom"] <= c["height"], "clipped"
assert c["left"] <= x <= c["right"] and c["top"] <= y <= c["bottom"], "not under the pointer"
assert "李四" in c["name"], "not 李四's card"
PY
wait_for 20 bash -c "! kill -0 $host_pid 2>/dev/null" || fail "the host did not end after process|exit"
wait "$host_pid"
code=$?
host_pid=
[ "$code" -eq 0 ] || fail "host exit code $code, expected 0"

traced ' page-event e2e-submitted ' || fail "the sign-in form was not submitted"
traced ' page-event e2e-failed ' && fail "$(grep -m1 ' page-event e2e-failed ' "$trace")"
traced ' page-event e2e-shell {"chat":true,"signInForm":false,"toolBar":true}$' \
  || fail "main does not show the signed-in shell: $(grep -m1 ' page-event e2e-shell ' "$trace")"
# Order: main_login shown, then (after submitting) main shown, then main_login gone.
order=$(grep -E ' (shown main_login|page-event e2e-submitted|shown main|destroyed main_login)( |$)' "$trace" | awk '{print $2 " " $3}' | uniq | tr '\n' ',')
[[ "$order" == "shown main_login,page-event e2e-submitted,shown main,destroyed main_login,"* ]] \
  || fail "unexpected window sequence: $order"
# Only the start page reports: the signed-in main window, handed its session, does not, so the next start
# still opens the sign-in window at once (nothing changed: nothing written).
[ "$(grep -c ' start-page ' "$trace")" -eq 1 ] || fail "start-page reports: $(grep ' start-page ' "$trace" | tr '\n' ';')"
[ ! -e "$XDG_DATA_HOME/lumo-im/start.json" ] || fail "start.json written: $(cat "$XDG_DATA_HOME/lumo-im/start.json")"
report
echo "host sign-in end-to-end passed"
