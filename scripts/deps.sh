#!/usr/bin/env bash
# Installs the system packages the build and the tests need, when any is missing; packages
# named as arguments (for a benchmark: nsis) are added to them. The fonts are for the language
# tests' screenshots: Wine draws its dialogs with Liberation Sans, to which the test prefixes link
# DejaVu, which has Arabic, and VL Gothic, which has Japanese (scripts/winerun.sh); a fresh
# machine lacks them.
set -euo pipefail

packages=("$@" cmake ninja-build g++ g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 gcc-mingw-w64-x86-64-win32 mingw-w64-tools
          libz-mingw-w64-dev zlib1g-dev libdeflate-dev liblzma-dev binutils-source googletest wine wine32:i386 wine64 xvfb xauth x11-utils
          python3 locales osslsigncode openssl fonts-liberation fonts-dejavu-core fonts-vlgothic)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
