#!/usr/bin/env bash
# The real host with the real UI on a desktop with a tray, under Xvfb in a private D-Bus session:
#   xembed: trayer is the system tray; the icon is clicked and its menu driven with xdotool
#   sni:    a StatusNotifierWatcher owns the bus name; the test is the tray host (Activate, dbusmenu)
#   switch: trayer first; a watcher that appears takes the icon over, and when it goes the system tray
#           shows the icon again; then as xembed
# For both: the icon is shown; "隐藏到托盘" hides the sign-in window and the page hears "win-hide"; a
# left click shows it again, the page hears "win-show" and flashing (started by the page) ends on the
# normal image; each other item traces its id and reaches the page with its event; "消息通知" twice
# sends false then true and raises one notification; the unread count reaches the tooltip, the
# launcher entry and (xembed) the window's urgency hint; "退出" ends the host with 0.
set -uo pipefail
host=${1:?usage: tray_e2e.sh <lumo-im> xembed|sni|switch}
mode=${2:?usage: tray_e2e.sh <lumo-im> xembed|sni|switch}
case_name=$mode
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TRAY_E2E_IN_SESSION:-}" ]; then
  TRAY_E2E_IN_SESSION=1 exec timeout 170 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
. "$here/desktop/session.sh"

work=$(mktemp -d)
host_pid=
watcher_pid=
monitor_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
  desktop_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
export NO_AT_BRIDGE=1 HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
trace="$work/trace.log"
. "$here/desktop/checks.sh"
show_logs() {
  echo "--- trace"; grep -v ' resized ' "$trace" 2>/dev/null | tail -n 80
  echo "--- host stderr"; tail -n 30 "$work/host.log" 2>/dev/null
  echo "--- dunst"; tail -n 30 "$work/dunst.log" 2>/dev/null
  echo "--- watcher"; cat "$work/watcher.log" 2>/dev/null
}
count() { grep -c -- "$1" "$trace" 2>/dev/null; }
# count_at_least <n> <pattern>
count_at_least() { [ "$(count "$2")" -ge "$1" ]; }
got() { printf ' page-event tray-e2e-got {"event":"%s","label":"main_login","payload":%s}$' "$1" "$2"; }
last_image_is() { [ "$(grep ' tray-image ' "$trace" | tail -n 1 | awk '{print $3}')" = "$1" ]; }

start_watcher() {
  /usr/bin/python3 "$here/desktop/sni_watcher.py" >"$work/watcher.log" 2>&1 &
  watcher_pid=$!
  wait_for 20 grep -qs '^watching$' "$work/watcher.log" || fail "the watcher did not start"
}
case $mode in
  xembed | switch) desktop_start "$work" tray notifications || fail "the desktop did not start" ;;
  sni) desktop_start "$work" notifications || fail "the desktop did not start"; start_watcher ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
report
dbus-monitor --session "type='signal',interface='com.canonical.Unity.LauncherEntry'" \
  "type='signal',interface='org.kde.StatusNotifierItem'" >"$work/monitor.log" 2>&1 &
monitor_pid=$!

LUMO_HOST_TEST_SCRIPT="$here/e2e/tray-page.js" LUMO_HOST_TRACE="$trace" "$host" >"$work/host.log" 2>&1 &
host_pid=$!

wait_for 60 grep -qs " tray-ready ${mode/switch/xembed}$" "$trace" || fail "the tray never showed the icon"
wait_for 60 grep -qs ' page-event tray-e2e-listening {"event":"notification-setting","label":"main_login"}' "$trace" \
  || fail "the sign-in page never listened"
report

if [ "$mode" = switch ]; then
  icon_visible() { [ -n "$(xdotool search --onlyvisible --classname zuno-tray 2>/dev/null)" ]; }
  icon_hidden() { ! icon_visible; }
  start_watcher
  wait_for 30 grep -qs ' tray-ready sni$' "$trace" || fail "the watcher did not take the icon over"
  wait_for 30 icon_hidden || fail "the system tray still shows the icon"
  kill "$watcher_pid"; wait "$watcher_pid" 2>/dev/null; watcher_pid=
  wait_for 30 count_at_least 2 ' tray-embedded $' || fail "the system tray did not get the icon back"
  wait_for 30 icon_visible || fail "the icon is not visible in the system tray again"
  report
  mode=xembed
fi

if [ "$mode" = xembed ]; then
  icon=
  find_icon() { icon=$(xdotool search --classname zuno-tray 2>/dev/null | head -n 1); [ -n "$icon" ]; }
  wait_for 20 find_icon || fail "no X window of class zuno-tray"
  report
  # xdotool search fails with BadWindow when a window goes while it looks: "closed" needs a clean answer.
  visible_menus() { xdotool search --onlyvisible --name '^lumo-im$' 2>"$work/xdotool.err"; }
  menu_open() { [ -n "$(visible_menus)" ]; }
  menu_closed() { [ -z "$(visible_menus)" ] && [ ! -s "$work/xdotool.err" ]; }
  click() { xdotool mousemove --window "$icon" 12 12 click 1; }
  # choose <position among the items, separators not counted> <label>
  choose() {
    xdotool mousemove --window "$icon" 12 12 click 3
    wait_for 20 menu_open || { fail "the menu did not open for $2"; return; }
    local i
    for ((i = 0; i < $1; i++)); do xdotool key Down; done
    xdotool key Return
    wait_for 20 menu_closed || fail "the menu stayed open after $2"
  }
else
  service=$(awk '/^registered /{print $2; exit}' "$work/watcher.log")
  [ -n "$service" ] || fail "no item registered with the watcher"
  report
  item() { /usr/bin/python3 "$here/desktop/sni_item.py" "$service" "$@"; }
  click() { item activate; }
  choose() { item menu "$2" || fail "cannot click $2"; }
  tooltip_names() { [ "$(item tooltip)" = "$1" ]; }
  [ "$(item menu-labels | tr '\n' ';')" = "显示主窗口|standard|-1;隐藏到托盘|standard|-1;|separator|-1;检查更新|standard|-1;消息通知|checkmark|1;|separator|-1;关于Lumo IM+|standard|-1;退出|standard|-1;" ] \
    || fail "menu over D-Bus: $(item menu-labels | tr '\n' ';')"
  # ARGB pixels: near the lower right corner the normal image is the logo's green, the marked one red.
  icon_at_dot() { [ "$(item icon 25 25)" = "32 32 $1" ]; }
  icon_at_dot 255,7,193,96 || fail "icon pixmap at start: $(item icon 25 25)"
  tooltip_names "Lumo IM+" || fail "tooltip at start: $(item tooltip)"
fi

# Hide: the page hides itself, then starts flashing and sets an unread count of 3.
choose 2 隐藏到托盘
wait_for 20 grep -qs ' tray-menu hide$' "$trace" || fail "hide was not traced"
wait_for 20 grep -qs "$(got win-hide null)" "$trace" || fail "the page did not get win-hide"
wait_for 20 grep -qs ' hidden main_login$' "$trace" || fail "the sign-in window was not hidden"
wait_for 20 grep -qs ' tray-image marked$' "$trace" || fail "the icon did not flash"
wait_for 20 grep -qs 'int64 3' "$work/monitor.log" || fail "the launcher entry did not get the count 3"
if [ "$mode" = sni ]; then
  wait_for 20 icon_at_dot 255,250,81,81 || fail "the pixmap never showed the marked image"
  wait_for 20 grep -qs 'member=NewIcon' "$work/monitor.log" || fail "no NewIcon signal while flashing"
  wait_for 20 tooltip_names "Lumo IM+（3条未读）" || fail "the tooltip does not name the unread count"
fi
report

# Left click: shown again, the page hears win-show, flashing stops on the normal image.
shown_before=$(count ' shown main_login$')
click
wait_for 20 count_at_least $((shown_before + 1)) ' shown main_login$' || fail "a left click did not show the window"
wait_for 20 grep -qs "$(got win-show null)" "$trace" || fail "the page did not get win-show"
wait_for 20 last_image_is normal || fail "flashing did not end on the normal image"
if [ "$mode" = sni ]; then icon_at_dot 255,7,193,96 || fail "the pixmap did not end normal: $(item icon 25 25)"; fi
report

# A message while the shown window is not focused (the page raises the count when it loses focus):
# the window asks for attention until it has the focus again.
if [ "$mode" = xembed ]; then
  login=
  panel=
  find_windows() {
    login=$(xdotool search --onlyvisible --name '^登录 - Lumo IM\+$' 2>/dev/null | head -n 1)
    panel=$(xdotool search --onlyvisible --classname panel 2>/dev/null | head -n 1)
    [ -n "$login" ] && [ -n "$panel" ]
  }
  wait_for 20 find_windows || fail "no sign-in window or tray panel on screen"
  report
  urgent() { [[ "$(xprop -id "$login" WM_HINTS)" == *'urgency hint bit is set'* ]]; }
  calm() { ! urgent; }
  xdotool windowfocus "$panel"
  wait_for 20 urgent || fail "an unfocused window with a new unread message does not ask for attention"
  xdotool windowfocus "$login"
  wait_for 20 calm || fail "the focused window still asks for attention"
  report
fi

choose 1 显示主窗口
wait_for 20 grep -qs ' tray-menu show$' "$trace" || fail "show was not traced"
wait_for 20 count_at_least 2 "$(got win-show null)" || fail "show did not send win-show"

choose 3 检查更新
wait_for 20 grep -qs ' tray-menu check-update$' "$trace" || fail "check-update was not traced"
wait_for 20 grep -qs "$(got tray-check-update null)" "$trace" || fail "the page did not get tray-check-update"

choose 4 消息通知
wait_for 20 grep -qs "$(got notification-setting false)" "$trace" || fail "the first toggle did not send false"
if [ "$mode" = sni ]; then
  unchecked() { [[ $'\n'"$(item menu-labels)"$'\n' == *$'\n消息通知|checkmark|0\n'* ]]; }
  wait_for 20 unchecked || fail "the check mark did not follow: $(item menu-labels | tr '\n' ';')"
fi
choose 4 消息通知
wait_for 20 grep -qs "$(got notification-setting true)" "$trace" || fail "the second toggle did not send true"
wait_for 20 grep -qs '桌面消息通知已开启' "$work/dunst.log" || fail "no notification after switching on"
[ "$(grep -c "summary: 'Lumo IM+'" "$work/dunst.log")" -eq 1 ] || fail "expected exactly one notification"
report

choose 5 "关于Lumo IM+"
wait_for 20 grep -qs ' tray-menu about$' "$trace" || fail "about was not traced"
wait_for 20 grep -qs ' page-event tray-e2e-got {"event":"tray-about"' "$trace" || fail "the page did not get tray-about"

choose 6 退出
wait_for 30 grep -qs ' exit 0$' "$trace" || fail "quit did not end the event loop with 0"
report
wait "$host_pid"
code=$?
host_pid=
[ "$code" -eq 0 ] || fail "quit ended the host with $code"
grep -qs ' tray-menu quit$' "$trace" || fail "quit was not traced"
grep -qs '^[0-9.]* page-event tray-e2e-failed' "$trace" && fail "the page reported failures"
report
echo "tray e2e ($case_name) passed"
