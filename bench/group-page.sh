#!/usr/bin/env bash
# A group of 500 members built through the service's routes: opening its group page and all of its
# members in headless Chromium, against a friend's page and plain tiles in the same run.
# env: BUILD=<abs build dir> (lumo-server), BENCH_MEMBERS (500), BENCH_ROUNDS (7); serves ui/dist.
set -euo pipefail
: "${BUILD:?BUILD=<absolute build dir> is required}"
[ -x "$BUILD/bin/lumo-server" ] || { echo "group-page: $BUILD/bin/lumo-server is missing; build it first" >&2; exit 1; }
exec node "$(cd "$(dirname "$0")" && pwd)/group-page.mjs"
