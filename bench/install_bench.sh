#!/usr/bin/env bash
# Install benchmark, on demand (not in CI): our silent installs against NSIS 3 installers of
# the same payload (SetCompressor zlib and /SOLID lzma) and against the floor, in alternating
# rounds in one Wine prefix:
#
#   bench/install_bench.sh [BUILD_DIR] [--scenario large|many|many-N|all] [--rounds N]
#
# BUILD_DIR (default build/win) gives setup.exe, the benchmark program and the Wine prefix;
# rvxpack comes from build/native. makensis comes from the Debian package nsis
# (scripts/deps.sh nsis installs it, as root). The payloads and installers go to $BENCH_WORK,
# by default a folder in /dev/shm, so that disk write-back does not swamp what is measured;
# they are removed afterwards. BENCH_RVXPACK_OPTIONS holds the options passed to "rvxpack build",
# one set per installer of ours, sets separated by ";" (default: one installer, no options):
#   BENCH_RVXPACK_OPTIONS="--method zlib;--method lzma --solid;--method lzma" bench/install_bench.sh
# times three installers of ours side by side in the same rounds; a set may name another setup
# program with --stub FILE and another builder with --rvxpack FILE, to time an older pair.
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
    installers=()
    IFS=';' read -r -a option_sets <<< "${BENCH_RVXPACK_OPTIONS:-}"
    [ ${#option_sets[@]} -gt 0 ] || option_sets=("")
    for i in "${!option_sets[@]}"; do
        name="ours$((i + 1)).exe"
        options="${option_sets[$i]}"
        builder="$rvxpack"
        if [[ "$options" =~ --rvxpack\ ([^ ]+) ]]; then
            builder="${BASH_REMATCH[1]}"
            options="${options/--rvxpack $builder/}"
        fi
        # shellcheck disable=SC2086  # each set is a list of options
        (cd "$folder" && "$builder" build bench.rvx -o "$name" --stub "$build/setup.exe" $options >/dev/null)
        echo "$scenario: $name (${option_sets[$i]:-no options}) $(stat -c %s "$folder/$name") bytes"
        installers+=("$name")
    done
    sed -e 's/SetCompressor zlib/SetCompressor \/SOLID lzma/' -e 's/nsis\.exe/nsis-lzma.exe/' \
        "$folder/bench.nsi" > "$folder/bench-lzma.nsi"
    for script in bench.nsi bench-lzma.nsi; do
        (cd "$folder" && makensis -V1 "$script")
    done
    for nsis in nsis.exe nsis-lzma.exe; do
        echo "$scenario: $nsis $(stat -c %s "$folder/$nsis") bytes"
        installers+=("$nsis")
    done
    run measure "$scenario" "$(winpath "$folder")" "$rounds" "${installers[@]}"
    rm -rf "$folder"
done
