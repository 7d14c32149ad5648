#!/usr/bin/env bash
# run.sh FUZZER CORPUS SECONDS: fuzzes for a bounded time starting from the
# committed corpus; inputs it finds go to a scratch directory, crashes next to
# the fuzzer (crash-*), to be added to the corpus once fixed.
set -euo pipefail
fuzzer=$1
corpus=$2
seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$(dirname "$fuzzer")/" "$scratch" "$corpus"
