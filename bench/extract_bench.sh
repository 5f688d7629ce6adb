#!/usr/bin/env bash
# Builds and runs the extraction benchmark under Wine in a Windows build tree:
#   bench/extract_bench.sh [BUILD_DIR] [--scenario large|many|all] [--rounds N]
# BUILD_DIR defaults to build/win. The payload and the extracted files go to $BENCH_WORK, by
# default a folder in /dev/shm (in memory, so that disk write-back does not swamp the
# difference being measured) or else under the build tree; they are removed afterwards.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/win"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    build="$1"
    shift
fi
cmake --build "$build" --target extract_bench
if [ -n "${BENCH_WORK:-}" ]; then
    work="$BENCH_WORK"
elif [ -d /dev/shm ]; then
    work="/dev/shm/extract_bench.$$"
    trap 'rm -rf "$work"' EXIT
else
    work="$build/bench-work"
fi
mkdir -p "$work"
"$repo/scripts/winerun.sh" --root "$build" --timeout 3600 "$build/bench/extract_bench.exe" \
    --work "Z:${work//\//\\}" "$@"
rmdir "$work" 2>/dev/null || true
