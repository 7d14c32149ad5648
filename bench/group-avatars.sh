#!/usr/bin/env bash
# 200 group conversations in headless Chromium: the conversation list's first paint with group mosaics against one-to-one entries, and the time until all mosaics are made.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/group-avatars.mjs"
