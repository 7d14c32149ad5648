#!/usr/bin/env bash
# A timeline of 10,000 picture moments in headless Chromium: the first page (from the service and
# from the local cache) and paging on, against the same first page drawn as a plain list.
# env: BUILD=<abs build dir> (lumo-server), BENCH_MOMENTS (10000), BENCH_ROUNDS (7), BENCH_PAGES (10); serves ui/dist.
set -euo pipefail
: "${BUILD:?BUILD=<absolute build dir> is required}"
[ -x "$BUILD/bin/lumo-server" ] || { echo "moments-timeline: $BUILD/bin/lumo-server is missing; build it first" >&2; exit 1; }
exec node "$(cd "$(dirname "$0")" && pwd)/moments-timeline.mjs"
