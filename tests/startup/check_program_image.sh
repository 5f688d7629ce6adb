#!/usr/bin/env bash
# The stub every installer carries: a 32-bit Windows GUI program within its byte budget that
# imports only DLLs Windows always takes from the system folder (KnownDLLs); any other DLL is
# loaded at run time from there; and whose link map shows none of the library code that the
# program's own code must not bring in (mingw's printf, iostreams, threads, the standard
# library's exception classes behind std::string and the containers, and libgcc's unwinder or
# libstdc++'s exception support, which the image's own replaces). It holds no test hook: no name
# of one (they all begin with "QUARRIX_", common/test_hooks.h), which the test image built beside
# it does hold.
#   check_program_image.sh IMAGE BUDGET MAP TEST_IMAGE
set -euo pipefail
image="$1"
budget="$2"
map="$3"
test_image="$4"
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
hook_names() { { strings -a -n 8 "$1"; strings -a -n 8 -e l "$1"; } | grep 'QUARRIX_' || true; }
if [ -n "$(hook_names "$image")" ]; then
    echo "test hook names in the shipped image: $(hook_names "$image" | tr '\n' ' ')"
    fail=1
fi
if ! hook_names "$test_image" | grep -qx 'QUARRIX_AS_INVOKER'; then
    echo "the test image $test_image holds no hook name: the search for them finds nothing"
    fail=1
fi
size=$(stat -c %s "$image")
if [ "$size" -gt "$budget" ]; then
    echo "$size bytes: over the budget of $budget bytes (SETUP_IMAGE_BUDGET)"
    fail=1
fi
echo "$size bytes (budget $budget); imports: $(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
exit $fail
