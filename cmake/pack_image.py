#!/usr/bin/env python3
"""Packs the setup program's linked image in place (the layout is described in
startup/packed_image.h):

    pack_image.py IMAGE

The initialised data behind the loader's import tables (.data from the unpacker's descriptor
on), the read-only data (.rdata, with the unwind tables) and the code (.text), the code last and
with the operands of its calls and jumps taken out (split_calls) and the unwind tables at the
end of the read-only data rewritten (rewrite_unwind_tables), become one raw LZMA stream,
together with their base relocations; the unpacker's section (.unpack), linked right
before the code, and the code's become one section that holds the unpacker and the stream,
and the other two keep their addresses but no bytes in the file. Headers, the unpacker, the
import tables, the descriptor and the resources are left for Windows' loader as they were; so
are the remaining relocations (of the unpacker's code), which move from a section of their own
to behind the stream. The import lookup tables, linked behind the descriptor, are left out: the
loader reads the names to look up from the address tables. The unpacker finds what it needs in
the descriptor, marked "PackedIm".

Deterministic: the same image packs into the same bytes.
"""
import lzma
import os
import shutil
import struct
import sys

MARK = b"PackedIm"
DESCRIPTOR_SIZE = 64  # startup::PackedImage
DOS_HEADER_SIZE = 64
PACKED = (b".text", b".rdata")
# lc, lp, pb, and the encoder's search (nice_len, match finder): the best of these for the
# image is taken. The search changes only how the encoder looks for matches, not what the
# decoder reads; preset 9 extreme's own (273, 4-byte hashes) comes out some 150 bytes larger.
PROPERTIES = ((3, 0, 0), (2, 0, 0), (3, 0, 2))
SEARCHES = ((48, lzma.MF_BT2), (96, lzma.MF_BT2), (48, lzma.MF_BT3), (96, lzma.MF_BT3))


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


# The word that stands in the operands' list for an operand left in place (a top byte other
# than 00 or FF: no near target); a target's word begins with 00 or FF.
KEPT_OPERAND = b"\x80\0\0\0"


def split_calls(code):
    """The code as RestoreCode reads it (startup/packed_image.h): the length of the code with the
    operands of E8/E9 and of 0F 80..8F taken out where their top byte is 00 or FF, that code, and
    a 4-byte word for each such opcode: its target relative to the code's start, big-endian, or
    KEPT_OPERAND for an operand left in the code."""
    kept, operands = bytearray(), bytearray()
    at = 0
    while at + 5 <= len(code):
        if code[at] & 0xFE == 0xE8:
            operand = at + 1
        elif code[at] == 0x0F and code[at + 1] & 0xF0 == 0x80 and at + 6 <= len(code):
            operand = at + 2
        else:
            kept.append(code[at])
            at += 1
            continue
        following = operand + 4
        kept += code[at:operand]
        if code[following - 1] in (0, 0xFF):
            target = (u32(code, operand) + following) & 0x1FFFFFF
            if target & 0x1000000:
                target |= 0xFE000000
            operands += struct.pack(">I", target)
        else:
            kept += code[operand:following]
            operands += KEPT_OPERAND
        at = following
    kept += code[at:]
    return struct.pack("<I", len(kept)) + bytes(kept) + bytes(operands)


def uleb128(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def skip_sleb128(data, at):
    while data[at] & 0x80:
        at += 1
    return at + 1


# How many bytes follow each call frame instruction below 0x40 (the others hold their operand
# in the opcode, but for DW_CFA_offset's one ULEB128): "u" a ULEB128, "s" an SLEB128, "b" a
# DWARF expression (its length, then its bytes), a number that many bytes.
CFA_OPERANDS = {0x00: "", 0x01: 4, 0x02: 1, 0x03: 2, 0x04: 4, 0x05: "uu", 0x06: "u", 0x07: "u", 0x08: "u",
                0x09: "uu", 0x0A: "", 0x0B: "", 0x0C: "uu", 0x0D: "u", 0x0E: "u", 0x0F: "b", 0x10: "ub",
                0x11: "us", 0x12: "us", 0x13: "s", 0x14: "uu", 0x15: "us", 0x16: "ub", 0x2E: "u", 0x2F: "uu"}


def shortest_advances(instructions):
    """The call frame instructions with each advance in its shortest form (the compiler writes
    every one as DW_CFA_advance_loc4, as it cannot count the bytes of its code) and without the
    padding (DW_CFA_nop) at their end; the code alignment factor is 1 on i386."""
    out = bytearray()
    at = 0
    while at < len(instructions):
        op = instructions[at]
        start, at = at, at + 1
        if op >= 0x40:
            if op & 0xC0 == 0x80:
                _, at = uleb128(instructions, at)
            out += instructions[start:at]
            continue
        if op not in CFA_OPERANDS:
            sys.exit("pack_image: an unknown call frame instruction %#x in the unwind tables" % op)
        operands = CFA_OPERANDS[op]
        if op in (0x02, 0x03, 0x04):
            delta = int.from_bytes(instructions[at:at + operands], "little")
            at += operands
            out += bytes([0x40 | delta]) if delta < 0x40 else bytes([2, delta]) if delta < 0x100 else \
                struct.pack("<BH", 3, delta) if delta < 0x10000 else struct.pack("<BI", 4, delta)
            continue
        if isinstance(operands, int):
            at += operands
        for kind in operands if isinstance(operands, str) else "":
            if kind == "s":
                at = skip_sleb128(instructions, at)
            else:
                value, at = uleb128(instructions, at)
                at += value if kind == "b" else 0
        out += instructions[start:at]
    return bytes(out).rstrip(b"\0")


def find_unwind_tables(rdata):
    """Where the unwind tables begin in the read-only data, which they end (the linker script
    puts them last): the first common part (CIE: a length, a word 0, version 1 or 3, an
    augmentation starting with "z") from which the entries run to exactly the end."""
    at = rdata.find(b"\0\0\0\0")
    while at >= 4:
        if rdata[at + 4:at + 5] in (b"\1", b"\3") and rdata[at + 5:at + 6] == b"z":
            entry = at - 4
            while entry + 4 <= len(rdata):
                entry += 4 + u32(rdata, entry)
            if entry == len(rdata):
                return at - 4
        at = rdata.find(b"\0\0\0\0", at + 1)
    sys.exit("pack_image: no unwind tables at the end of the read-only data")


def rewrite_unwind_tables(tables, rva):
    """The unwind tables, which lie at rva, as the unpacker takes them (RestoreUnwindTables):
    the call frame instructions of every entry in their shortest form, which moves the entries
    (each pointer relative to where it lies is written again for its new place), and in each
    function's entry (FDE) the pointers to its common part, its function and its handler table
    made alike. Reads what the compiler writes for i386: every common part with an augmentation
    "z...", function pointers 4 bytes relative to where they lie (DW_EH_PE_pcrel | sdata4), and
    so handler table pointers, where there are."""
    out = bytearray()
    common = {}  # offset in tables: (offset in out, pointer encoding, handler table encoding)
    function_end = handler_table = 0
    at = 0
    while at + 4 <= len(tables):
        length = u32(tables, at)
        entry, at = at + 4, at + 4 + length
        if not length:
            continue
        place = len(out) + 4
        if not u32(tables, entry):
            augmentation = tables[entry + 5:tables.index(b"\0", entry + 5)]
            fields = entry + 6 + len(augmentation)
            fields = skip_sleb128(tables, uleb128(tables, fields)[1]) + 1
            data_length, data = uleb128(tables, fields)
            if augmentation[:1] != b"z":
                sys.exit("pack_image: a common part of the unwind tables without augmentation data")
            encodings = {b"R": None, b"L": None}
            field = data
            for letter in augmentation[1:]:
                letter = bytes([letter])
                if letter == b"P":
                    if tables[field] & 0x7F != 0x1B:
                        sys.exit("pack_image: a personality pointer the packer cannot move")
                    personality = u32(tables, field + 1) + rva + field + 1
                    personality_field = field + 1
                    field += 5
                elif letter in encodings:
                    encodings[letter] = tables[field]
                    field += 1
                else:
                    sys.exit("pack_image: an unknown augmentation in the unwind tables")
            if encodings[b"R"] != 0x1B or encodings[b"L"] not in (None, 0x1B):
                sys.exit("pack_image: unwind tables with pointers other than 4 bytes relative to their place")
            common[entry - 4] = (place - 4, encodings[b"L"] is not None)
            body = bytearray(tables[entry:data + data_length])
            if b"P" in augmentation:
                moved = personality_field - entry
                struct.pack_into("<I", body, moved, (personality - (rva + place + moved)) & 0xFFFFFFFF)
            body += shortest_advances(tables[data + data_length:at])
        else:
            cie = entry - u32(tables, entry)
            if cie not in common:
                sys.exit("pack_image: an entry of the unwind tables without its common part")
            cie_start, has_handler_table = common[cie]
            start = (struct.unpack_from("<i", tables, entry + 4)[0] + rva + entry + 4) & 0xFFFFFFFF
            size = u32(tables, entry + 8)
            data_length, data = uleb128(tables, entry + 12)
            if data_length != (4 if has_handler_table else 0) or data != entry + 13:
                sys.exit("pack_image: an entry of the unwind tables with other augmentation data")
            handler = 0
            if has_handler_table and u32(tables, data):
                target = (u32(tables, data) + rva + data) & 0xFFFFFFFF
                handler, handler_table = (target - handler_table) & 0xFFFFFFFF, target
                if not handler:
                    sys.exit("pack_image: two entries of the unwind tables with one handler table")
            body = struct.pack("<IIIB", rva + cie_start + 1,
                               (start - function_end) & 0xFFFFFFFF, size, data_length)
            body += struct.pack("<I", handler) if has_handler_table else b""
            function_end = start + size
            # At least 17 bytes, as the unpacker reads them (DW_CFA_nop to fill).
            body = (body + shortest_advances(tables[data + data_length:at])).ljust(17, b"\0")
        out += struct.pack("<I", len(body)) + body
    return bytes(out)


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


def import_tables(image, sections, directories):
    """Where each part of the import tables the loader reads ends: the descriptors, and each
    DLL's name, address table and the names it looks up; and where each DLL's lookup table
    starts and its descriptor's pointer to it lies (file offsets), which the loader need not
    read: before the imports are bound, the address table holds the same words."""
    def at(rva):
        for s in sections:
            if s.rva <= rva < s.rva + s.raw_size:
                return s.raw_pointer + rva - s.rva
        sys.exit("pack_image: an import table outside the file")
    descriptors, size = struct.unpack_from("<II", image, directories + 8)
    ends, lookups = [descriptors + size], []
    rva = descriptors
    while any(image[at(rva):at(rva) + 20]):
        lookup, _, _, name, addresses = struct.unpack_from("<IIIII", image, at(rva))
        ends.append(name + image[at(name):].index(b"\0") + 1)
        entry = addresses
        while u32(image, at(entry)):
            if not u32(image, at(entry)) & 0x80000000:
                hint = u32(image, at(entry))
                ends.append(hint + 2 + image[at(hint) + 2:].index(b"\0") + 1)
            entry += 4
        ends.append(entry + 4)
        if lookup:
            if image[at(lookup):at(lookup) + entry + 4 - addresses] != image[at(addresses):at(entry) + 4]:
                sys.exit("pack_image: a lookup table that is not its address table's copy")
            lookups.append((at(rva), lookup, entry + 4 - addresses))
        rva += 20
    return ends, lookups


def compress(data):
    best = None
    for lc, lp, pb in PROPERTIES:
        for nice_len, match_finder in SEARCHES:
            stream = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[{
                "id": lzma.FILTER_LZMA1, "preset": 9 | lzma.PRESET_EXTREME, "lc": lc, "lp": lp, "pb": pb,
                "nice_len": nice_len, "mf": match_finder, "dict_size": max(4096, len(data))}])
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


def without_dos_program(image, pe, headers_end, file_alignment):
    """The image without the program for DOS that the linker puts between the DOS header and
    the PE headers (it only says that the program needs Windows): the PE headers right behind
    the DOS header, which can then take 512 bytes of the file less, as every section moves
    forward by that much."""
    old_size = u32(image, pe + 24 + 60)
    headers = bytearray(image[:DOS_HEADER_SIZE]) + image[pe:headers_end]
    new_size = align(len(headers), file_alignment)
    if new_size >= old_size:
        return image
    struct.pack_into("<I", headers, 0x3C, DOS_HEADER_SIZE)
    struct.pack_into("<I", headers, DOS_HEADER_SIZE + 24 + 60, new_size)
    first_header = DOS_HEADER_SIZE + 24 + u16(headers, DOS_HEADER_SIZE + 20)
    for i in range(u16(headers, DOS_HEADER_SIZE + 6)):
        pointer = u32(headers, first_header + 40 * i + 20)
        if pointer:
            struct.pack_into("<I", headers, first_header + 40 * i + 20, pointer - (old_size - new_size))
    return headers.ljust(new_size, b"\0") + image[old_size:]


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
    ends, lookups = import_tables(image, sections, directories)
    for rva in ends:
        if not data.rva <= rva <= data.rva + kept_data:
            sys.exit("pack_image: the import tables are not at the start of .data")
    # The lookup tables lie in the packed part (cmake/image_linker_script.cmake): the loader is
    # told to read the address tables instead, and the packed part holds zeros in their place.
    raw_data = bytearray(data.raw)
    for pointer, lookup, size in lookups:
        if not data.rva + kept_data <= lookup <= data.rva + data.virtual_size - size:
            sys.exit("pack_image: an import lookup table where the loader reads")
        struct.pack_into("<I", raw_data, pointer - data.raw_pointer, 0)
        raw_data[lookup - data.rva:lookup - data.rva + size] = bytes(size)
    data.raw = bytes(raw_data)

    # The unwind tables end the read-only data; rewritten, they take less room, and zeros (end
    # marks to the exception support) fill the rest.
    rdata = by_name[b".rdata"]
    content = rdata.raw[:rdata.virtual_size]
    tables_at = find_unwind_tables(content)
    tables = rewrite_unwind_tables(content[tables_at:], rdata.rva + tables_at)
    if len(tables) > len(content) - tables_at:
        sys.exit("pack_image: the rewritten unwind tables are larger")
    rdata.raw = content[:tables_at] + tables.ljust(len(content) - tables_at, b"\0")
    unwind_tables = (rdata.rva + tables_at, len(tables))

    # What each packed part holds up to its last byte that is not zero: the rest is zeros in
    # memory anyway. The code comes last: behind the data it compresses better than before it.
    ranges = []
    for section, start in ((data, kept_data), (by_name[b".rdata"], 0), (by_name[b".text"], 0)):
        ranges.append((section.rva + start, section.raw[start:section.virtual_size].rstrip(b"\0")))
    packed_parts = [(rva, rva + len(content)) for rva, content in ranges]
    inside, outside = [], []
    for rva in read_relocations(relocations.raw[:u32(image, directories + 8 * 5 + 4)]):
        if rdata.rva + tables_at <= rva < rdata.rva + rdata.virtual_size:
            sys.exit("pack_image: a relocation in the unwind tables")
        (inside if any(start <= rva < end for start, end in packed_parts) else outside).append(rva)
    # Every address the relocations name is taken out of its part (zeros in its place) and
    # listed behind the relocations, big-endian and the last first (ApplyRelocations): the
    # instructions and tables around the addresses then match one another.
    inside.sort()
    parts = [bytearray(content) for _, content in ranges]
    addresses = []
    for rva in inside:
        section = next(s for s in sections if s.rva <= rva < s.rva + max(s.virtual_size, s.raw_size))
        raw = (data.raw if section is data else section.raw).ljust(rva - section.rva + 4, b"\0")
        addresses.append(raw[rva - section.rva:rva - section.rva + 4][::-1])
        for (start, _), part in zip(ranges, parts):
            for at in range(max(rva, start), min(rva + 4, start + len(part))):
                part[at - start] = 0
    stream_data = b"".join(bytes(part) for part in parts[:-1]) + split_calls(bytes(parts[-1])) + \
        relocation_gaps(inside) + b"".join(reversed(addresses))
    properties, stream = compress(stream_data)

    # The unpacker's section and the code's become one: the unpacker as linked, the stream right
    # behind it (where the code goes in memory from the next page on: the unpacker reads the
    # stream whole before it writes the code there), and behind the stream the relocations that
    # stay (of the unpacker's code), which the loader reads before that too. One section takes
    # one section's slack in the file, not two, and the relocations need none of their own.
    text, unpacker = by_name[b".text"], by_name[b".unpack"]
    if sections.index(unpacker) + 1 != sections.index(text) or \
            align(unpacker.rva + unpacker.virtual_size, section_alignment) != text.rva:
        sys.exit("pack_image: the unpacker's section does not come right before the code")
    code_size = text.rva + text.virtual_size - unpacker.rva
    stream_at = align(unpacker.virtual_size, 4)
    kept = relocation_blocks(outside)
    kept_at = align(stream_at + len(stream), 4)
    if not outside or kept_at + len(kept) > code_size:
        sys.exit("pack_image: the stream and the remaining relocations do not fit where the code goes")
    headers_end = sections[0].raw_pointer if sections[0].raw_pointer else u32(image, optional + 60)
    first_header = sections[0].header
    sections = [s for s in sections if s is not relocations and s is not unpacker]

    # The file again: the headers of the sections that stay one after another, and each
    # section's new bytes at the next free place, in the same order.
    raw = {s.name: s.raw for s in sections}
    raw[b".text"] = unpacker.raw[:unpacker.virtual_size].ljust(stream_at, b"\0") + \
        stream.ljust(kept_at - stream_at, b"\0") + kept
    raw[b".rdata"] = b""
    raw[b".data"] = data.raw[:kept_data]
    out = bytearray(image[:headers_end])
    out[first_header:first_header + 40 * count] = b"".join(
        bytes(image[s.header:s.header + 40]) for s in sections).ljust(40 * count, b"\0")
    for i, section in enumerate(sections):
        section.header = first_header + 40 * i
    struct.pack_into("<H", out, pe + 6, len(sections))
    struct.pack_into("<II", out, text.header + 8, code_size, unpacker.rva)
    struct.pack_into("<I", out, optional + 20, unpacker.rva)  # where the code starts
    for section in sorted(sections, key=lambda s: s.raw_pointer if s.raw_size else 1 << 32):
        data_bytes = raw[section.name]
        if not section.raw_size:
            continue
        pointer = len(out) if data_bytes else 0
        out += data_bytes + b"\0" * (align(len(data_bytes), file_alignment) - len(data_bytes))
        struct.pack_into("<II", out, section.header + 16, len(out) - pointer if data_bytes else 0, pointer)
    struct.pack_into("<II", out, directories + 8 * 5, unpacker.rva + kept_at, len(kept))
    last = sections[-1]
    struct.pack_into("<I", out, optional + 56, align(last.rva + last.virtual_size, section_alignment))

    descriptor += u32(out, data.header + 20)
    struct.pack_into("<IIIIII", out, descriptor + 8, unpacker.rva + stream_at, len(stream), len(stream_data), properties,
                     image_base, len(ranges))
    for i, (rva, content) in enumerate(ranges):
        struct.pack_into("<II", out, descriptor + 32 + 8 * i, rva, len(content))
    struct.pack_into("<II", out, descriptor + 56, *unwind_tables)
    out = without_dos_program(out, pe, first_header + 40 * len(sections), file_alignment)
    optional -= pe - DOS_HEADER_SIZE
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
