#!/usr/bin/env bash
# Local search over 100,000 stored messages in 1,000 conversations in headless Chromium: the
# one-query-per-conversation loop against the persistent search index, measured in the same run.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/messaging-search.mjs"
