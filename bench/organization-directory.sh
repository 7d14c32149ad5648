#!/usr/bin/env bash
# The organization side list over 10,000 people in 300 departments in headless Chromium: opening a
# department and a name search against a flat list of the same rows, measured in the same run.
set -euo pipefail
exec node "$(cd "$(dirname "$0")" && pwd)/organization-directory.mjs"
