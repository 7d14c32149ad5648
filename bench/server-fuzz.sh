#!/usr/bin/env bash
# The service's parsers under libFuzzer for longer than the test run does:
# FUZZ_SECONDS (default 120) per target; prints executions and crashes.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$root/build}
seconds=${FUZZ_SECONDS:-120}
status=0
echo "== service parsers under libFuzzer, ${seconds}s each"
for target in push_frame_fuzz json_body_fuzz multipart_fuzz url_fuzz; do
  fuzzer=$BUILD/fuzz/$target
  if [ ! -x "$fuzzer" ]; then
    echo "server-fuzz: $fuzzer is missing (the fuzzers need clang)" >&2
    status=1
    continue
  fi
  log=$(mktemp)
  if "$root/server/fuzz/run.sh" "$fuzzer" "$root/server/fuzz/corpus/$target" "$seconds" >"$log" 2>&1; then
    result=ok
  else
    result=CRASH
    status=1
  fi
  execs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
  printf "%-18s %12s executions  %s\n" "$target" "${execs:-?}" "$result"
  [ "$result" = ok ] || grep -E "ERROR|SUMMARY|crash-" "$log" | head -5
  rm -f "$log"
done
exit $status
