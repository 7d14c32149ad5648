#!/usr/bin/env bash
# Conversation page and list reload on 100,000 stored messages in headless Chromium, against raw IndexedDB reads.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/messaging-conversations.mjs"
