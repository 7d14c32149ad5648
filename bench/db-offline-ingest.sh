#!/usr/bin/env bash
# Offline ingest in headless Chromium against one batched IndexedDB transaction.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/db-offline-ingest.mjs"
