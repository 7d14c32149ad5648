#!/usr/bin/env bash
# A one-to-one video call at 640×480 with the host's call engine (lumo-rtc-peer, its test media)
# answering a headless Chromium, against the same call answered by a second Chromium: set-up time
# (answer to first remote frame at the answering side) and CPU per second of the answering side.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/calls-engine.mjs"
