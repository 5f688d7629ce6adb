#!/usr/bin/env bash
# Two builds of the same sources give a byte-identical setup.exe, and so identical installers:
# builds the image once more in a fresh tree elsewhere, without the compiler cache, compares
# it with the build's own, then builds the sample installer onto each and compares those. The
# image for LZMA installers, setup-lzma.exe beside SETUP_EXE, is built and compared the same way.
#   check_reproducible.sh SOURCE WORK SETUP_EXE RVXPACK...
set -euo pipefail
source_dir="$1"
work="$2"
image="$3"
shift 3
rvxpack=("$@")

rm -rf "$work"
mkdir -p "$work"
cmake -S "$source_dir" -B "$work/image" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-i686.cmake" -DMINGW_THREAD_MODEL=win32 >/dev/null
CCACHE_DISABLE=1 cmake --build "$work/image" --target setup setup-lzma -j2 >/dev/null
cmp "$image" "$work/image/setup.exe" || { echo "a second build of setup.exe differs"; exit 1; }
cmp "$(dirname "$image")/setup-lzma.exe" "$work/image/setup-lzma.exe" ||
    { echo "a second build of setup-lzma.exe differs"; exit 1; }

cp "$image" "$work/first-stub.exe"
cd "$work"
"${rvxpack[@]}" build "$source_dir/sample/product.rvx" -o first.exe --stub first-stub.exe >/dev/null
"${rvxpack[@]}" build "$source_dir/sample/product.rvx" -o second.exe --stub image/setup.exe >/dev/null
cmp first.exe second.exe || { echo "two builds of the sample installer differ"; exit 1; }
echo "setup.exe, setup-lzma.exe and the sample installer built twice: identical ($(stat -c %s "$image") bytes)"
rm -rf "$work"
