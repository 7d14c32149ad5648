#!/usr/bin/env bash
# A burst of 2,000 pushed messages reaching a signed-in client in headless Chromium, against the real
# service: responsiveness (long tasks) while it is stored, shown and counted.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/messaging-live-burst.mjs"
