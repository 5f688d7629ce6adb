#!/usr/bin/env python3
"""Packs the setup program's linked image in place (the layout is described in
startup/packed_image.h):

    pack_image.py IMAGE

The code (.text), the read-only data (.rdata, with the unwind tables) and the initialised data
behind the loader's import tables (.data from the unpacker's descriptor on) become one raw LZMA
stream, together with their base relocations; the stream is stored as the code section's
bytes, and the other two keep their addresses but no bytes in the file. Headers, the
unpacker's section (.unpack), the import tables, the descriptor and the resources are left for
Windows' loader as they were; so are the remaining relocations (of the unpacker's code), which
move from a section of their own to behind the stream. The unpacker finds what it needs in the
descriptor, marked "PackedIm".

Deterministic: the same image packs into the same bytes.
"""
import lzma
import os
import shutil
import struct
import sys

MARK = b"PackedIm"
DESCRIPTOR_SIZE = 56  # startup::PackedImage
PACKED = (b".text", b".rdata")
# lc, lp, pb: the best of these for the image is taken.
PROPERTIES = ((3, 0, 0), (2, 0, 0), (1, 0, 0), (0, 0, 0), (3, 0, 2))


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class Section:
    def __init__(self, image, header):
        self.header = header
        self.name = bytes(image[header:header + 8]).rstrip(b"\0")
        self.virtual_size, self.rva, self.raw_size, self.raw_pointer = struct.unpack_from("<IIII", image, header + 8)
        self.raw = bytes(image[self.raw_pointer:self.raw_pointer + self.raw_size])


def filter_calls(code):
    """The operands of E8/E9 with a top byte of 00 or FF made relative to the code's start (the
    inverse of RestoreCallTargets)."""
    code = bytearray(code)
    at = 0
    while at + 5 <= len(code):
        if code[at] & 0xFE != 0xE8:
            at += 1
            continue
        if code[at + 4] in (0, 0xFF):
            target = (u32(code, at + 1) + at + 5) & 0x1FFFFFF
            if target & 0x1000000:
                target |= 0xFE000000
            struct.pack_into("<I", code, at + 1, target)
        at += 5
    return bytes(code)


def relocation_blocks(entries):
    """Base relocation blocks (type 3) for a sorted list of RVAs."""
    out = bytearray()
    pages = {}
    for rva in entries:
        pages.setdefault(rva & ~0xFFF, []).append(rva & 0xFFF)
    for page in sorted(pages):
        words = [0x3000 | offset for offset in pages[page]]
        if len(words) % 2:
            words.append(0)
        out += struct.pack("<II", page, 8 + 2 * len(words)) + struct.pack("<%dH" % len(words), *words)
    return bytes(out)


def read_relocations(blocks):
    rvas = []
    at = 0
    while at + 8 <= len(blocks):
        page, size = struct.unpack_from("<II", blocks, at)
        if size < 8:
            break
        for entry_at in range(at + 8, at + size, 2):
            entry = u16(blocks, entry_at)
            if entry >> 12 == 3:
                rvas.append(page + (entry & 0xFFF))
            elif entry >> 12 != 0:
                sys.exit("pack_image: relocation of type %d" % (entry >> 12))
        at += size
    return rvas


def relocation_gaps(rvas):
    """The RVAs as gaps from one to the next, 7 bits a byte (ApplyRelocations)."""
    out = bytearray()
    previous = 0
    for rva in sorted(rvas):
        gap, previous = rva - previous, rva
        while gap >= 0x80:
            out.append(gap & 0x7F | 0x80)
            gap >>= 7
        out.append(gap)
    return bytes(out)


def import_table_ends(image, sections, directories):
    """The end of every part of the import tables the loader reads: the descriptors, and each
    DLL's name, lookup table, address table and the names it looks up."""
    def at(rva):
        for s in sections:
            if s.rva <= rva < s.rva + s.raw_size:
                return s.raw_pointer + rva - s.rva
        sys.exit("pack_image: an import table outside the file")
    descriptors, size = struct.unpack_from("<II", image, directories + 8)
    ends = [descriptors + size]
    rva = descriptors
    while any(image[at(rva):at(rva) + 20]):
        lookup, _, _, name, addresses = struct.unpack_from("<IIIII", image, at(rva))
        ends.append(name + image[at(name):].index(b"\0") + 1)
        for table in (lookup, addresses):
            entry = table
            while u32(image, at(entry)):
                if not u32(image, at(entry)) & 0x80000000:
                    hint = u32(image, at(entry))
                    ends.append(hint + 2 + image[at(hint) + 2:].index(b"\0") + 1)
                entry += 4
            ends.append(entry + 4)
        rva += 20
    return ends


def compress(data):
    best = None
    for lc, lp, pb in PROPERTIES:
        stream = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[{
            "id": lzma.FILTER_LZMA1, "preset": 9 | lzma.PRESET_EXTREME, "lc": lc, "lp": lp, "pb": pb,
            "dict_size": max(4096, len(data))}])
        if best is None or len(stream) < len(best[1]):
            best = (lc + 9 * (lp + 5 * pb), stream)
    return best


def checksum(image, field):
    total = 0
    data = bytes(image) + (b"\0" if len(image) % 2 else b"")
    for at in range(0, len(data), 2):
        if at in (field, field + 2):
            continue
        total += data[at] | data[at + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return total + len(image)


def pack(image):
    pe = u32(image, 0x3C)
    if image[pe:pe + 4] != b"PE\0\0":
        sys.exit("pack_image: not a PE image")
    count = u16(image, pe + 6)
    optional = pe + 24
    if u16(image, optional) != 0x10B:
        sys.exit("pack_image: not a PE32 image")
    image_base, section_alignment, file_alignment = struct.unpack_from("<III", image, optional + 28)
    directories = optional + 96
    sections = [Section(image, optional + u16(image, pe + 20) + 40 * i) for i in range(count)]
    by_name = {s.name: s for s in sections}
    for name in PACKED + (b".unpack", b".data", b".reloc"):
        if name not in by_name:
            sys.exit("pack_image: the image has no %s section" % name.decode())
    relocations = by_name[b".reloc"]
    if sections[-1] is not relocations or u32(image, directories + 8 * 5) != relocations.rva:
        sys.exit("pack_image: the relocations are not the last section")
    data = by_name[b".data"]
    descriptor = data.raw.find(MARK)
    if descriptor < 0 or data.raw.find(MARK, descriptor + 1) >= 0:
        sys.exit("pack_image: no single unpacker descriptor in .data")
    if u32(data.raw, descriptor + 12):
        sys.exit("pack_image: the image is packed already")
    # The descriptor closes what stays of .data: the loader's import tables before it.
    kept_data = descriptor + DESCRIPTOR_SIZE
    for rva in import_table_ends(image, sections, directories):
        if not data.rva <= rva <= data.rva + kept_data:
            sys.exit("pack_image: the import tables are not at the start of .data")

    # What each packed part holds up to its last byte that is not zero: the rest is zeros in
    # memory anyway.
    ranges = []
    for section, start in ((by_name[b".text"], 0), (by_name[b".rdata"], 0), (data, kept_data)):
        ranges.append((section.rva + start, section.raw[start:section.virtual_size].rstrip(b"\0")))
    packed_parts = [(rva, rva + len(content)) for rva, content in ranges]
    inside, outside = [], []
    for rva in read_relocations(relocations.raw[:u32(image, directories + 8 * 5 + 4)]):
        (inside if any(start <= rva < end for start, end in packed_parts) else outside).append(rva)
    stream_data = filter_calls(ranges[0][1]) + b"".join(content for _, content in ranges[1:]) + relocation_gaps(inside)
    properties, stream = compress(stream_data)

    # The relocations that stay (of the unpacker's code) follow the stream in the code's bytes:
    # the loader reads them before the unpacker writes the code there, and needs no section of
    # their own for them.
    text = by_name[b".text"]
    kept = relocation_blocks(outside)
    kept_at = align(len(stream), 4)
    if not outside or kept_at + len(kept) > text.virtual_size:
        sys.exit("pack_image: the stream and the remaining relocations do not fit where the code goes")
    sections.remove(relocations)

    # The file again: each section's new bytes at the next free place, in the same order.
    raw = {s.name: s.raw for s in sections}
    raw[b".text"] = stream.ljust(kept_at, b"\0") + kept
    raw[b".rdata"] = b""
    raw[b".data"] = data.raw[:kept_data]
    out = bytearray(image[:sections[0].raw_pointer if sections[0].raw_pointer else u32(image, optional + 60)])
    out[relocations.header:relocations.header + 40] = bytes(40)
    struct.pack_into("<H", out, pe + 6, len(sections))
    for section in sorted(sections, key=lambda s: s.raw_pointer if s.raw_size else 1 << 32):
        data_bytes = raw[section.name]
        if not section.raw_size:
            continue
        pointer = len(out) if data_bytes else 0
        out += data_bytes + b"\0" * (align(len(data_bytes), file_alignment) - len(data_bytes))
        struct.pack_into("<II", out, section.header + 16, len(out) - pointer if data_bytes else 0, pointer)
    struct.pack_into("<II", out, directories + 8 * 5, text.rva + kept_at, len(kept))
    last = sections[-1]
    struct.pack_into("<I", out, optional + 56, align(last.rva + last.virtual_size, section_alignment))

    descriptor += u32(out, data.header + 20)
    struct.pack_into("<IIIIII", out, descriptor + 8, text.rva, len(stream), len(stream_data), properties,
                     image_base, len(ranges))
    for i, (rva, content) in enumerate(ranges):
        struct.pack_into("<II", out, descriptor + 32 + 8 * i, rva, len(content))
    if u32(image, optional + 64):
        struct.pack_into("<I", out, optional + 64, checksum(out, optional + 64))
    return out


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        image = bytearray(f.read())
    packed = pack(image)
    with open(argv[1] + ".packing", "wb") as f:
        f.write(packed)
    shutil.copymode(argv[1], argv[1] + ".packing")
    os.replace(argv[1] + ".packing", argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
