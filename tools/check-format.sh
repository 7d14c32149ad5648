#!/usr/bin/env bash
# Fails when a C++ file of host/ or server/ differs from what clang-format makes of it (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z --cached --others --exclude-standard -- 'host/*.cpp' 'host/*.hpp' 'host/*.h' 'server/*.cpp' \
  'server/*.hpp' | xargs -0 clang-format --dry-run --Werror
