#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build} (Ninja; Release: -O2 without debug information, which keeps a clean
# build and its links short; BUILD_TYPE=RelWithDebInfo for a build to debug). Targets given as arguments build only
# those (scripts/run.sh builds the three programs); none builds everything, tests and benchmarks included.
# KV_BUILD_JOBS limits the parallel compiles (default: one per core).
#
# --sanitize (first argument) builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# ${BUILD_DIR:-build-asan}: -O1 with line tables (-g1, enough for the reports' stacks, far smaller than -g) and frame
# pointers. The precompiled headers and the batches stay: every target is compiled with the same sanitizer flags.
# The programs read their options and suppressions from scripts/sanitizers/; run the tests as usual (ctest in that
# folder), a report fails its test with exit code 23.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  shift
fi
if [ $sanitize = ON ]; then
  build=${BUILD_DIR:-$root/build-asan}
  flags="-O1 -g1 -DNDEBUG"
else
  build=${BUILD_DIR:-$root/build}
  flags="-O2 -DNDEBUG"
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DKV_SANITIZE=$sanitize \
  -DCMAKE_CXX_FLAGS_RELEASE="$flags" -DCMAKE_C_FLAGS_RELEASE="$flags" "${launcher[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"${KV_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
