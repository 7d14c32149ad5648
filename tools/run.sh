#!/usr/bin/env bash
# Starts the local service with demo data, then the desktop client against it.
set -euo pipefail
bin=$1 listen=$2 data=$3
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$data"
# The service signs update packages with this build's pair, so the client accepts what it offers.
"$root/tools/use-update-key.sh" "$(dirname "$bin")/update-key" "$bin/lumo-sign-update" "$data"
"$bin/lumo-server" --listen "$listen" --data "$data" --demo --ui "$root/ui/dist" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT INT TERM
for _ in $(seq 100); do
  curl -fsS -o /dev/null "http://$listen/" 2>/dev/null && break
  sleep 0.1
done
# This build's client package (`make package`), when there is one, is the demo's Linux update.
package=$(ls -t "$(dirname "$bin")"/lumo-im_*.deb 2>/dev/null | head -n 1 || true)
if [ -n "$package" ]; then
  "$root/tools/publish-demo-update.sh" "$bin" "$data" "$package" || echo "The demo update was not published." >&2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the desktop client cannot start here."
  echo "The service keeps running; open http://$listen/ in a browser. Press Ctrl+C to stop."
  wait $server
else
  "$bin/lumo-im"
fi
