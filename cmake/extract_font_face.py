#!/usr/bin/env python3
"""Writes one face of a font file as a font file of its own.

usage: extract_font_face.py SOURCE FAMILY OUT

SOURCE is a font collection (.ttc) or a single font; the face whose family
name (name id 1) is FAMILY is written to OUT as a standalone font: its
tables copied byte for byte, the table directory and the checksums made
anew. A single font whose family matches is copied as it is. Exits 1 when
no face of that family is there.
"""

import os
import struct
import sys


def faces(data):
    """The offsets of the table directories of the faces in `data`."""
    if data[:4] == b"ttcf":
        count = struct.unpack(">I", data[8:12])[0]
        return list(struct.unpack(">%dI" % count, data[12:12 + 4 * count]))
    return [0]


def tables(data, offset):
    """{tag: (offset, length)} of the face at `offset`."""
    count = struct.unpack(">H", data[offset + 4:offset + 6])[0]
    found = {}
    for i in range(count):
        record = data[offset + 12 + 16 * i:offset + 28 + 16 * i]
        tag, _, start, length = struct.unpack(">4sIII", record)
        found[tag] = (start, length)
    return found


def family_names(data, table):
    start, _ = table
    _, count, strings = struct.unpack(">HHH", data[start:start + 6])
    names = set()
    for i in range(count):
        platform, encoding, _, name_id, length, where = struct.unpack(
            ">HHHHHH", data[start + 6 + 12 * i:start + 18 + 12 * i])
        if name_id != 1:
            continue
        raw = data[start + strings + where:start + strings + where + length]
        if platform == 3 or platform == 0:
            names.add(raw.decode("utf-16-be", "replace"))
        elif platform == 1 and encoding == 0:
            names.add(raw.decode("mac_roman", "replace"))
    return names


def checksum(block):
    block = block + b"\0" * (-len(block) % 4)
    return sum(struct.unpack(">%dI" % (len(block) // 4), block)) & 0xFFFFFFFF


def standalone(data, offset):
    sfnt_version = data[offset:offset + 4]
    found = tables(data, offset)
    tags = sorted(found)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    search_range = power * 16
    header = sfnt_version + struct.pack(">HHHH", count, search_range, power.bit_length() - 1,
                                        count * 16 - search_range)
    position = len(header) + 16 * count
    records, bodies = [], []
    for tag in tags:
        start, length = found[tag]
        body = bytearray(data[start:start + length])
        if tag == b"head":
            body[8:12] = b"\0\0\0\0"  # checkSumAdjustment, set below
        records.append((tag, checksum(bytes(body)), position, length))
        padded = bytes(body) + b"\0" * (-length % 4)
        bodies.append(padded)
        position += len(padded)
    directory = b"".join(struct.pack(">4sIII", *r) for r in records)
    font = bytearray(header + directory + b"".join(bodies))
    if b"head" in found:
        head_at = dict((r[0], r[2]) for r in records)[b"head"]
        adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
        font[head_at + 8:head_at + 12] = struct.pack(">I", adjustment)
    return bytes(font)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, family, out = argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    for offset in faces(data):
        names = tables(data, offset)
        if b"name" in names and family in family_names(data, names[b"name"]):
            font = data if data[:4] != b"ttcf" else standalone(data, offset)
            with open(out + ".part", "wb") as f:
                f.write(font)
            os.replace(out + ".part", out)
            return 0
    sys.stderr.write("extract_font_face.py: no face of the family %r in %s\n" % (family, source))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
