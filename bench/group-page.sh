#!/usr/bin/env bash
# A group of 500 members built through the service's routes: opening its group page and all of its
# members in headless Chromium against a friend's page and plain tiles, and the service's fan-out of
# group messages to the 500 against the push benchmark's bare fan-out service, in the same run.
# env: BUILD=<abs build dir> (lumo-server, lumo-push-bench, lumo-push-baseline), BENCH_MEMBERS (500),
#      BENCH_ROUNDS (7), BENCH_MESSAGES (50); serves ui/dist.
set -euo pipefail
: "${BUILD:?BUILD=<absolute build dir> is required}"
for bin in lumo-server lumo-push-bench lumo-push-baseline; do
  [ -x "$BUILD/bin/$bin" ] || { echo "group-page: $BUILD/bin/$bin is missing; build it first" >&2; exit 1; }
done
ulimit -n "$(ulimit -Hn)"
exec node "$(cd "$(dirname "$0")" && pwd)/group-page.mjs"
