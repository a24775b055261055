#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build} (Ninja; Release: -O2 without debug information, which keeps a clean
# build and its links short; BUILD_TYPE=RelWithDebInfo for a build to debug). Targets given as arguments build only
# those (scripts/run.sh builds the three programs); none builds everything, tests and benchmarks included.
# KV_BUILD_JOBS limits the parallel compiles (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "${launcher[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"${KV_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
