#!/usr/bin/env bash
# Builds everything, then runs every test: the portable code natively, the setup program's
# code and the end-to-end tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
scripts/build.sh

status=0
(cd build/native && ctest --output-on-failure -j2) || status=1
(cd build/win && ctest --output-on-failure -j2) || status=1
echo "test command took $(( $(date +%s) - start )) s"
exit $status
