#!/usr/bin/env bash
# The stub every installer carries: a 32-bit Windows GUI program within its byte budget that
# imports only DLLs Windows always takes from the system folder (KnownDLLs); any other DLL is
# loaded at run time from there; and whose link map shows none of the library code that the
# program's own code must not bring in (mingw's printf, iostreams, threads, the standard
# library's exception classes behind std::string and the containers, and libgcc's unwinder or
# libstdc++'s exception support, which the image's own replaces); whose unpacker calls nothing
# that is still packed when it runs; and that holds no test hook: no name of one (they all begin
# with "QUARRIX_", common/test_hooks.h) in its code and data as they are unpacked, which the test
# image built beside it does hold. With --without-inflate (the image for LZMA installers), its
# link map shows no part of zlib's inflate either.
#   check_program_image.sh IMAGE BUDGET MAP TEST_IMAGE [--without-inflate]
set -euo pipefail
image="$1"
budget="$2"
map="$3"
test_image="$4"
without_inflate="${5:-}"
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
if [ -n "$without_inflate" ]; then
    if grep -Eo '\((inflate|inffast|inftrees|adler32)\.c\.obj\)' "$map" | sort -u | grep .; then
        echo "links zlib's inflate, which the image for LZMA installers does without (see above)"
        fail=1
    fi
    if ! grep -q '(crc32\.c\.obj)' "$map"; then
        echo "no zlib object in the link map at all: the search for inflate's finds nothing"
        fail=1
    fi
fi
# The unpacker runs before the packed code and data are in place: its direct calls and jumps
# stay in its own code but for the one that starts the unpacked program, and it calls other
# functions only through the import table (in .data, which stays as linked). Its code opens the
# code section, up to the stream (where its descriptor says the stream lies).
if ! python3 - "$image" <<'PY'
import re, struct, subprocess, sys
image = sys.argv[1]
sections = {}
for line in subprocess.run(["i686-w64-mingw32-objdump", "-h", image], capture_output=True, text=True).stdout.splitlines():
    fields = line.split()
    if len(fields) > 4 and fields[0].isdigit():
        sections[fields[1]] = (int(fields[3], 16), int(fields[2], 16))
data = open(image, "rb").read()
at = data.find(b"PackedIm")
if ".text" not in sections or ".data" not in sections or at < 0:
    sys.exit("no .text or .data section, or no unpacker descriptor")
base = struct.unpack_from("<I", data, at + 24)[0]
sections["unpacker"] = (sections[".text"][0], base + struct.unpack_from("<I", data, at + 8)[0] - sections[".text"][0])
inside = lambda target, name: sections[name][0] <= target < sum(sections[name])
code = subprocess.run(["i686-w64-mingw32-objdump", "-d", "-j", ".text", "--start-address=%#x" % sections["unpacker"][0],
                       "--stop-address=%#x" % sum(sections["unpacker"]), image], capture_output=True, text=True).stdout
if "\tret" not in code:
    sys.exit("no unpacker code found before the packed code")
leaving = 0
for match in re.finditer(r"\t(call|jmp|j[a-z]+) +(\*?)(0x[0-9a-f]+|%\w+|\S+)$", code, re.M):
    kind, indirect, operand = match.groups()
    if not operand.startswith("0x"):
        leaving += 100
    elif indirect:
        leaving += 0 if inside(int(operand, 16), ".data") else 100
    elif not inside(int(operand, 16), "unpacker"):
        leaving += 1
sys.exit("the unpacker reaches code outside its section before the image is unpacked" if leaving > 1 else 0)
PY
then
    fail=1
fi
# A packed image holds its strings in the stream: they are looked for in what it expands to.
unpacked() {
    python3 - "$1" <<'PY'
import lzma, struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"PackedIm")
if at < 0:
    sys.stdout.buffer.write(data)
    sys.exit(0)
rva, size, expanded, properties = struct.unpack_from("<4I", data, at + 8)
pe = struct.unpack_from("<I", data, 0x3C)[0]
count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
for i in range(count):
    header = pe + 24 + optional_size + 40 * i
    section_rva, raw_size, raw_at = struct.unpack_from("<III", data, header + 12)
    if section_rva <= rva < section_rva + raw_size:
        stream = data[raw_at + rva - section_rva:raw_at + rva - section_rva + size]
lc, lp, pb = properties % 9, properties // 9 % 5, properties // 45
decoder = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb,
                                                          "dict_size": 1 << 24}])
sys.stdout.buffer.write(data + decoder.decompress(stream, max_length=expanded))
PY
}
hook_names() { unpacked "$1" | { strings -a -n 8; } | grep 'QUARRIX_' || true; unpacked "$1" | strings -a -n 8 -e l | grep 'QUARRIX_' || true; }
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
