#!/usr/bin/env bash
# Installs what is missing, builds, starts the test services, runs every test, stops the services.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}

env_file=$(mktemp)
cleanup() { "$root/scripts/services.sh" stop || true; rm -f "$env_file"; }
trap cleanup EXIT
"$root/scripts/services.sh" start > "$env_file"
set -a; . "$env_file"; set +a

export QT_QPA_PLATFORM=offscreen
cd "$build"
# Most tests wait (on the database server, timers, child programs) rather than compute: several run per core.
jobs=${KV_TEST_JOBS:-$(( $(nproc) * 4 ))}
ctest --output-on-failure -j"$jobs" --timeout 600
