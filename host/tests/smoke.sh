#!/usr/bin/env bash
# Runs the real host with the fixture UI under Xvfb as a user who is not signed in:
# the hidden "main" window must never appear, "main_login" must, and the page's
# process|exit {code: 0} must end the process with 0. The update client's libcurl is not loaded at start.
set -uo pipefail
host=${1:?usage: smoke.sh <lumo-im-fixture>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export LUMO_HOST_TRACE="$work/trace.log"
unset DBUS_SESSION_BUS_ADDRESS

timeout 90 xvfb-run -a -s "-screen 0 1280x1024x24" "$host" 2>"$work/stderr.log"
code=$?

failures=()
[ "$code" -eq 0 ] || failures+=("exit code $code, expected 0")
grep -q ' shown main_login$' "$work/trace.log" 2>/dev/null || failures+=("main_login was never shown")
! grep -q ' shown main$' "$work/trace.log" 2>/dev/null || failures+=("main was shown")
grep -q ' destroyed main$' "$work/trace.log" 2>/dev/null || failures+=("main was not closed")
grep -q '^[0-9.]* page-event fixture-result {"failures":\[\],"label":"main_login"}$' "$work/trace.log" 2>/dev/null \
  || failures+=("the sign-in page reported failures")
[ -n "$(ls -A "$XDG_DATA_HOME/lumo-im" 2>/dev/null)" ] || failures+=("no web data stored under \$XDG_DATA_HOME/lumo-im")
# libcurl and what it brings are loaded by the first update request, not by every start.
! ldd "$host" | grep -q 'libcurl' || failures+=("the host loads libcurl at start")

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}"
  echo "--- trace"; cat "$work/trace.log" 2>/dev/null
  echo "--- stderr"; tail -n 50 "$work/stderr.log"
  exit 1
fi
echo "host smoke passed"
