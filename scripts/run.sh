#!/usr/bin/env bash
# Installs what is missing, builds and starts Kolvaren.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
exec "$build/app/kolvaren" "$@"
