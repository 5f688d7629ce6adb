#!/usr/bin/env bash
# Install benchmark, on demand (not in CI): our silent install against an NSIS 3 installer of
# the same payload and against the floor, in alternating rounds in one Wine prefix:
#
#   bench/install_bench.sh [BUILD_DIR] [--scenario large|many|all] [--rounds N]
#
# BUILD_DIR (default build/win) gives setup.exe, the benchmark program and the Wine prefix;
# rvxpack comes from build/native. makensis comes from the Debian package nsis
# (scripts/deps.sh nsis installs it, as root). The payloads and installers go to $BENCH_WORK,
# by default a folder in /dev/shm, so that disk write-back does not swamp what is measured;
# they are removed afterwards. BENCH_RVXPACK_OPTIONS are passed to "rvxpack build" (for instance
# "--method lzma --solid" to time LZMA installers against the default zlib ones).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/win"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    build="$(cd "$1" && pwd)"
    shift
fi
scenarios="large many"
rounds=5
while [ $# -gt 0 ]; do
    case "$1" in
        --scenario) [ "$2" = all ] || scenarios="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
command -v makensis >/dev/null || { echo "makensis is missing: run scripts/deps.sh nsis as root" >&2; exit 2; }

cmake --build "$build" --target setup install_bench
cmake --build "$repo/build/native" --target rvxpack
rvxpack="$repo/build/native/builder/rvxpack"

if [ -n "${BENCH_WORK:-}" ]; then
    work="$BENCH_WORK"
elif [ -d /dev/shm ]; then
    work="/dev/shm/install_bench.$$"
else
    work="$build/bench-work"
fi
trap 'rm -rf "$work"' EXIT
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }
run() { "$repo/scripts/winerun.sh" --root "$build" --timeout 7200 "$build/bench/install_bench.exe" "$@"; }

for scenario in $scenarios; do
    folder="$work/$scenario"
    mkdir -p "$folder"
    echo "$scenario: writing the payload"
    run payload "$scenario" "$(winpath "$folder")"
    cp "$repo/sample/Translations.ini" "$folder/"
    echo "$scenario: $(du -sm --apparent-size "$folder/files" | cut -f1) MB in $(find "$folder/files" -type f | wc -l) files"
    (cd "$folder" && "$rvxpack" build bench.rvx -o ours.exe --stub "$build/setup.exe" ${BENCH_RVXPACK_OPTIONS:-} >/dev/null)
    (cd "$folder" && makensis -V1 bench.nsi)
    echo "$scenario: ours.exe $(stat -c %s "$folder/ours.exe") bytes, nsis.exe $(stat -c %s "$folder/nsis.exe") bytes"
    run measure "$scenario" "$(winpath "$folder")" "$rounds"
    rm -rf "$folder"
done
