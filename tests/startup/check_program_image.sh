#!/usr/bin/env bash
# The stub every installer carries: a 32-bit Windows GUI program that needs nothing but the
# system's own DLLs.
set -euo pipefail
image="$1"
headers=$(i686-w64-mingw32-objdump -p "$image")
fail=0
grep -q 'Magic.*010b' <<<"$headers" || { echo "not PE32"; fail=1; }
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || { echo "not a GUI program"; fail=1; }
i686-w64-mingw32-objdump -f "$image" | grep -q 'architecture: i386' || { echo "not i386"; fail=1; }
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMCTL32|COMDLG32|WINMM|MSVCRT|SHLWAPI)\.DLL$'
while read -r dll; do
    if ! grep -Eq "$allowed" <<<"${dll^^}"; then
        echo "imports $dll"
        fail=1
    fi
done < <(sed -n 's/.*DLL Name: //p' <<<"$headers")
echo "$(stat -c %s "$image") bytes; imports: $(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
exit $fail
