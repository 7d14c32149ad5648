#!/usr/bin/env bash
# Runs every suite; keeps going after a failing suite so one run shows all failures.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
failed=()
run() {
  local name=$1; shift
  echo "==> $name"
  if ! "$@"; then failed+=("$name"); fi
}
run "C++ format"         bash -c "cd '$root' && tools/check-format.sh"
run "UI dependencies"    bash -c "cd '$root/ui' && npm run --silent check:deps"
run "UI lint and format" bash -c "cd '$root/ui' && npm run --silent lint && npm run --silent format:check"
run "C++ (ctest)"        bash -c "cd '$root/$build' && ctest --output-on-failure -j \$(nproc)"
run "UI unit (vitest)"   bash -c "cd '$root/ui' && npx vitest run"
run "end-to-end"         bash -c "cd '$root/e2e' && LUMO_SERVER_BIN='$root/$build/bin/lumo-server' LUMO_BIN_DIR='$root/$build/bin' LUMO_RTC_PEER_BIN='$root/$build/bin/lumo-rtc-peer' npx vitest run"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
