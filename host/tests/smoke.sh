#!/usr/bin/env bash
# Runs the real host with the fixture UI under Xvfb as a user who is not signed in, once as a first start
# and once after a start that ended in the main window: either way the hidden "main" window must never
# appear, "main_login" must, and the page's process|exit {code: 0} must end the process with 0. The first
# start opens the sign-in window itself; the other learns that it should have. The update client's
# libcurl is not loaded at start.
set -uo pipefail
host=${1:?usage: smoke.sh <lumo-im-fixture>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DBUS_SESSION_BUS_ADDRESS

failures=()
# run_case <name> <start.json before, or empty> <start trace> <start.json after, or empty>
run_case() {
  local name=$1 before=$2 opening=$3 after=$4 dir="$work/$1" code
  mkdir -p "$dir/home" "$dir/data/lumo-im"
  [ -z "$before" ] || printf '%s' "$before" >"$dir/data/lumo-im/start.json"
  HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" \
    LUMO_HOST_TRACE="$dir/trace.log" timeout 90 xvfb-run -a -s "-screen 0 1280x1024x24" "$host" 2>"$dir/stderr.log"
  code=$?
  local before_count=${#failures[@]} trace="$dir/trace.log"
  [ "$code" -eq 0 ] || failures+=("$name: exit code $code, expected 0")
  grep -q " start $opening\$" "$trace" 2>/dev/null || failures+=("$name: no 'start $opening'")
  grep -q ' shown main_login$' "$trace" 2>/dev/null || failures+=("$name: main_login was never shown")
  ! grep -q ' shown main$' "$trace" 2>/dev/null || failures+=("$name: main was shown")
  grep -q ' destroyed main$' "$trace" 2>/dev/null || failures+=("$name: main was not closed")
  grep -q '^[0-9.]* page-event fixture-result {"failures":\[\],"label":"main_login"}$' "$trace" 2>/dev/null \
    || failures+=("$name: the sign-in page reported failures")
  [ -n "$(ls -A "$dir/data/lumo-im" 2>/dev/null)" ] || failures+=("$name: no web data stored under \$XDG_DATA_HOME/lumo-im")
  local kept
  kept=$(cat "$dir/data/lumo-im/start.json" 2>/dev/null)
  [ "$kept" = "$after" ] || failures+=("$name: start.json is '$kept', expected '$after'")
  if [ ${#failures[@]} -gt "$before_count" ]; then
    echo "--- $name trace"; cat "$trace" 2>/dev/null
    echo "--- $name stderr"; tail -n 50 "$dir/stderr.log"
  fi
}
run_case first-start "" sign-in-first ""
run_case after-a-start-in-main '{"endsAtSignIn":false}' main-first '{"endsAtSignIn":true}'

# libcurl and what it brings are loaded by the first update request, not by every start.
! ldd "$host" | grep -q 'libcurl' || failures+=("the host loads libcurl at start")

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}"
  exit 1
fi
echo "host smoke passed"
