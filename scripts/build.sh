#!/usr/bin/env bash
# Builds everything: the setup program and its tests for Windows (build/win), the builder and
# the portable tests natively (build/native), and the sample installer (build/sample).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# A compiler cache, where the machine has one, makes rebuilds and other checkouts cheap.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build/win

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build/native

# The sample product as an installer.
mkdir -p build/sample
build/native/builder/rvxpack build sample/product.rvx -o build/sample/QuarrixNotesSetup.exe \
    --stub build/win/setup.exe
echo "sample installer: build/sample/QuarrixNotesSetup.exe"
