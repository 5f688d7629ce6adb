#!/usr/bin/env python3
"""What the setup program's image is made of: the size of each section of the image as the file
holds it, the packed stream (cmake/pack_image.py) and what it expands to, and what each library
(or, for the link-time optimised program code, the program) puts into the image as linked,
before packing, from the link map the image tree writes.

    bench/image_size.py [build/win/image/setup.map [build/win/setup.exe]]
"""
import collections
import re
import struct
import subprocess
import sys


def input_sections(map_path):
    """(output section, contributor, size) for every input section in the map."""
    output = None
    lines = open(map_path, encoding="utf-8", errors="replace").read().split("\n")
    started = False
    for i, line in enumerate(lines):
        if line.startswith("Linker script and memory map"):
            started = True
        if not started:
            continue
        header = re.match(r"^(\.[\w$.]+)\s", line) or re.match(r"^(\.[\w$.]+)\s*$", line)
        if header and not line.startswith(" "):
            output = header.group(1)
            continue
        entry = re.match(r"^ (\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if not entry:
            alone = re.match(r"^ (\S+)\s*$", line)
            following = i + 1 < len(lines) and re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", lines[i + 1])
            if not (alone and following):
                continue
            size, source = int(following.group(1), 16), following.group(2)
        else:
            size, source = int(entry.group(2), 16), entry.group(3)
        # .bss takes no room in the file.
        if output is None or output.startswith((".debug", ".zdebug", ".stab", ".bss")) or not size:
            continue
        member = re.match(r"(.*?)\((.*)\)$", source)
        name = (member.group(1) if member else source).split("/")[-1]
        if ".ltrans" in name:
            name = "program code and zlib (link-time optimised)"
        elif name == "dll stuff":
            name = "base relocations"
        yield output, name, size


def main(argv):
    map_path = argv[1] if len(argv) > 1 else "build/win/image/setup.map"
    image = argv[2] if len(argv) > 2 else "build/win/setup.exe"
    by_library = collections.Counter()
    for _, name, size in input_sections(map_path):
        by_library[name] += size
    headers = subprocess.run(["i686-w64-mingw32-objdump", "-h", image], capture_output=True, text=True).stdout
    total = 0
    print("sections of %s:" % image)
    for match in re.finditer(r"^\s+\d+\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", headers, re.M):
        print("  %-10s %7d" % (match.group(1), int(match.group(2), 16)))
    with open(image, "rb") as f:
        total = len(f.read())
    print("  file       %7d bytes (sections take whole 512-byte blocks, plus the headers)" % total)
    with open(image, "rb") as f:
        data = f.read()
    descriptor = data.find(b"PackedIm")
    if descriptor >= 0:
        stream, expanded, _, _, count = struct.unpack_from("<5I", data, descriptor + 12)
        ranges = [struct.unpack_from("<II", data, descriptor + 32 + 8 * i) for i in range(count)]
        linked = sum(size for _, size in ranges)
        print("packed: %d bytes of code and data in a stream of %d bytes, which expands to %d more: their "
              "relocations, the addresses they name and the code's operands of calls and jumps, listed apart"
              % (linked, stream, expanded - linked))
    print("as linked, by library, all sections but .bss:")
    for name, size in by_library.most_common():
        if size >= 64:
            print("  %-45s %7d" % (name, size))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
