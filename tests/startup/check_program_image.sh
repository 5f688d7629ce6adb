#!/usr/bin/env bash
# The stub every installer carries: a 32-bit Windows GUI program within its byte budget that
# imports only DLLs Windows always takes from the system folder (KnownDLLs); any other DLL is
# loaded at run time from there; and whose link map shows none of the library code that the
# program's own code must not bring in (mingw's printf, iostreams, threads, the standard
# library's exception classes behind std::string and the containers, and libgcc's unwinder or
# libstdc++'s exception support, which the image's own replaces).
#   check_program_image.sh IMAGE BUDGET MAP
set -euo pipefail
image="$1"
budget="$2"
map="$3"
headers=$(i686-w64-mingw32-objdump -p "$image")
fail=0
grep -q 'Magic.*010b' <<<"$headers" || { echo "not PE32"; fail=1; }
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || { echo "not a GUI program"; fail=1; }
i686-w64-mingw32-objdump -f "$image" | grep -q 'architecture: i386' || { echo "not i386"; fail=1; }
known='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMDLG32|MSVCRT|SHLWAPI)\.DLL$'
while read -r dll; do
    if ! grep -Eq "$known" <<<"${dll^^}"; then
        echo "imports $dll, which Windows may take from the program's own folder"
        fail=1
    fi
done < <(sed -n 's/.*DLL Name: //p' <<<"$headers")
heavy='libwinpthread|libgcc_eh\.a\(|\((eh_[a-z_]+|tinfo)\.o\)|\(lib32_libmingwex_a-mingw_(v?s?n?printf|pformat)|\((ios_init|functexcept|string-inst|cow-string-inst|thread)\.o\)'
if grep -Eo "$heavy" "$map" | sort -u | grep .; then
    echo "links library code the setup program must do without (see above)"
    fail=1
fi
size=$(stat -c %s "$image")
if [ "$size" -gt "$budget" ]; then
    echo "$size bytes: over the budget of $budget bytes (SETUP_IMAGE_BUDGET)"
    fail=1
fi
echo "$size bytes (budget $budget); imports: $(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
exit $fail
