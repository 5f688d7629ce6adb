#!/usr/bin/env bash
# An installer signed after "rvxpack build" (Authenticode, with a test certificate) is still an
# installer: osslsigncode verifies the signature, and rvxpack lists, verifies and
# extracts it as it does the unsigned one. A split set whose executable part is signed lists,
# verifies and joins as the unsigned set does. Leaves signed.exe and unsigned.exe, and a signed
# uninstaller, signed-uninstall.exe, in WORK for the tests that run them.
#   signed_installer.sh WORK PROJECT STUB RVXPACK...
set -euo pipefail
work="$1"
project="$2"
stub="$3"
shift 3
rvxpack=("$@")

sign="$(cd "$(dirname "$0")/../support" && pwd)/sign_test_file.sh"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"${rvxpack[@]}" build "$project" -o unsigned.exe --stub "$stub" >/dev/null
"$sign" unsigned.exe signed.exe
{ cat "$stub"; printf '\xDB\x72\xBC\x80\x3B\x25\x62\xBB\xD2\x81\x4E\xBD\x17\xD6\x0F\xA0'; } >uninstall.exe
"$sign" uninstall.exe signed-uninstall.exe

fail=0
listing() { "${rvxpack[@]}" list "$1" | tr -d '\r'; }
listing unsigned.exe >unsigned.txt
listing signed.exe >signed.txt
grep -qx "kind: installer" signed.txt || { echo "the signed file is no installer to rvxpack"; fail=1; }
grep -q "^signature: [1-9]" signed.txt || { echo "rvxpack list shows no signature"; fail=1; }
grep -v "^signature: " signed.txt | diff unsigned.txt - || { echo "the listings differ"; fail=1; }
"${rvxpack[@]}" verify signed.exe | tr -d '\r' | grep -qx OK || { echo "rvxpack verify refuses it"; fail=1; }
"${rvxpack[@]}" extract unsigned.exe -C unsigned >/dev/null
"${rvxpack[@]}" extract signed.exe -C signed >/dev/null
diff -r unsigned signed || { echo "the extracted files differ"; fail=1; }
[ -n "$(ls signed)" ] || { echo "nothing extracted"; fail=1; }

mkdir split
"${rvxpack[@]}" build "$project" -o split/SETUP.exe --stub "$stub" --split 16K >/dev/null
listing split/SETUP.001 | grep -v "^part: .*SETUP.exe " >split-unsigned.txt
"${rvxpack[@]}" join split/SETUP.exe -o split-unsigned.exe >/dev/null
"$sign" split/SETUP.exe split/SETUP-signed.exe
mv split/SETUP-signed.exe split/SETUP.exe
listing split/SETUP.001 | grep -v "^part: .*SETUP.exe " | diff split-unsigned.txt - || { echo "the signed set lists otherwise"; fail=1; }
"${rvxpack[@]}" verify split/SETUP.002 | tr -d '\r' | grep -qx OK || { echo "rvxpack verify refuses the signed set"; fail=1; }
"${rvxpack[@]}" join split/SETUP.exe -o split-signed.exe >/dev/null
# The same installer but for the PE checksum that signing set.
{ cmp -l split-unsigned.exe split-signed.exe || true; } | awk '$1 < 512 { next } { bad = 1 } END { exit bad }' ||
    { echo "the signed set joins to another installer"; fail=1; }
[ "$(stat -c %s split-unsigned.exe)" = "$(stat -c %s split-signed.exe)" ] ||
    { echo "the signed set joins to another size"; fail=1; }
exit $fail
