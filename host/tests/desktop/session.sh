# Desktop parts for host tests run under xvfb-run + dbus-run-session: desktop_start WORK tray|notifications|sound...
desktop_pids=()
desktop_start() {
  local work=$1 part; shift
  for part in "$@"; do
    case $part in
      tray) trayer --edge top --align right --widthtype request --height 32 --SetDockType true >"$work/trayer.log" 2>&1 &
        desktop_pids+=($!); desktop_wait 20 xdotool search --classname trayer || return 1 ;;
      # dunst refuses -config /dev/null; it owns the name before anyone asks for it, so the bus never
      # activates a second one from its service file.
      notifications) : >"$work/dunstrc"; dunst -print -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
        desktop_pids+=($!); desktop_wait 20 desktop_has_owner org.freedesktop.Notifications || return 1 ;;
      sound) mkdir -p "$work/pulse"; export PULSE_RUNTIME_PATH="$work/pulse" PULSE_SERVER="unix:$work/pulse/native"
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" --load="module-null-sink sink_name=lumo_null" >"$work/pulse.log" 2>&1 &
        desktop_pids+=($!); desktop_wait 20 pactl info || return 1 ;;
      *) echo "desktop_start: unknown part $part" >&2; return 1 ;;
    esac
  done
}
# Asks the bus itself, so the question never activates the service.
desktop_has_owner() {
  [[ "$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1")" == *'boolean true'* ]]
}
desktop_wait() { local end=$((SECONDS + $1)); shift; until "$@" >/dev/null 2>&1; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done; }
desktop_stop() { [ ${#desktop_pids[@]} -gt 0 ] && kill "${desktop_pids[@]}" 2>/dev/null; wait "${desktop_pids[@]}" 2>/dev/null; desktop_pids=(); }
