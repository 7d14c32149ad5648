#!/usr/bin/env bash
# Contact list of 2,000 friends in headless Chromium: first render, letter grouping and name search, against raw IndexedDB reads.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/contacts.mjs"
