#!/usr/bin/env bash
# Builds everything: the setup program and its tests for Windows (build/win), the builder and
# the portable tests natively (build/native), and the sample installer (build/sample).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native

# The sample product as an installer.
mkdir -p build/sample
build/native/builder/rvxpack build sample/product.rvx -o build/sample/QuarrixNotesSetup.exe \
    --stub build/win/setup.exe
echo "sample installer: build/sample/QuarrixNotesSetup.exe"
