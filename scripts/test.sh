#!/usr/bin/env bash
# Installs what is missing, builds, starts the test services, runs every test, stops the services.
# --sanitize: the same with the AddressSanitizer and UndefinedBehaviorSanitizer build (scripts/build.sh --sanitize,
# in ${BUILD_DIR:-build-asan}); fewer tests at once, as each takes about three times the memory, and a longer time-out
# per test, as the instrumented code runs some four times slower (enough on two cores as well).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=()
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=(--sanitize)
  build=${BUILD_DIR:-$root/build-asan}
  per_core=2
  timeout=1800
else
  build=${BUILD_DIR:-$root/build}
  per_core=4
  timeout=600
fi
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh" "${sanitize[@]}"

env_file=$(mktemp)
cleanup() { "$root/scripts/services.sh" stop || true; rm -f "$env_file"; }
trap cleanup EXIT
"$root/scripts/services.sh" start > "$env_file"
set -a; . "$env_file"; set +a

export QT_QPA_PLATFORM=offscreen
cd "$build"
# Most tests wait (on the database server, timers, child programs) rather than compute: several run per core.
jobs=${KV_TEST_JOBS:-$(( $(nproc) * per_core ))}
ctest --output-on-failure -j"$jobs" --timeout "$timeout"
