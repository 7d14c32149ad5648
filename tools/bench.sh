#!/usr/bin/env bash
# Runs every benchmark under bench/; each prints its figures against a baseline
# measured in the same run.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for b in "$root"/bench/*.sh; do
  [ -e "$b" ] || continue
  echo "==> $(basename "$b")"
  BUILD="$root/$build" bash "$b" || status=1
done
exit $status
