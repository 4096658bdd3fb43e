#!/usr/bin/env python3
"""Turns a patch made by the public bsdiff tool (format BSDIFF40) into the
launcher's patch container holding a BSDIFN40 patch.

    bsdiff old new patch.bsdiff
    testing/bsdiff_to_container.py patch.bsdiff patch.container

BSDIFF40: "BSDIFF40", the bzip2-packed lengths of the control and diff
blocks and the new size (8-byte sign-magnitude numbers), then three bzip2
streams: control, diff, extra.

BSDIFN40: "BSDIFN40", the raw lengths of the control and diff blocks and the
new size, then the raw control, diff and extra blocks. Its numbers are 8
bytes: bytes 0-3 the magnitude (little-endian, below 2^31), bytes 4-6 zero,
bit 7 of byte 7 the sign.

Container: unpacked size and packed size (little-endian 32-bit), then the
zlib stream (zlib.compress) of the BSDIFN40 patch.

Python 3 standard library only.
"""

import bz2
import struct
import sys
import zlib

LIMIT = 2**31 - 1


def read_bsdiff_number(data, at):
    value = int.from_bytes(data[at:at + 8], "little")
    magnitude = value & ~(1 << 63)
    return -magnitude if value >> 63 else magnitude


def write_bsdn_number(value):
    magnitude = abs(value)
    if magnitude > LIMIT:
        raise ValueError("number %d lies outside the 32-bit form" % value)
    sign = 0x80 if value < 0 else 0
    return struct.pack("<I", magnitude) + bytes([0, 0, 0, sign])


def convert(bsdiff_patch):
    if len(bsdiff_patch) < 32 or bsdiff_patch[:8] != b"BSDIFF40":
        raise ValueError("not a BSDIFF40 patch")
    control_packed = read_bsdiff_number(bsdiff_patch, 8)
    diff_packed = read_bsdiff_number(bsdiff_patch, 16)
    new_size = read_bsdiff_number(bsdiff_patch, 24)
    if control_packed < 0 or diff_packed < 0 or new_size < 0:
        raise ValueError("negative header number")
    at = 32
    control = bz2.decompress(bsdiff_patch[at:at + control_packed])
    at += control_packed
    diff = bz2.decompress(bsdiff_patch[at:at + diff_packed])
    at += diff_packed
    extra = bz2.decompress(bsdiff_patch[at:])
    if len(control) % 24:
        raise ValueError("control block is not whole triples")

    triples = bytearray()
    for offset in range(0, len(control), 8):
        triples += write_bsdn_number(read_bsdiff_number(control, offset))

    patch = (b"BSDIFN40" + write_bsdn_number(len(triples)) + write_bsdn_number(len(diff)) +
             write_bsdn_number(new_size) + bytes(triples) + diff + extra)
    if len(patch) > LIMIT:
        raise ValueError("patch too large for the container")
    packed = zlib.compress(patch)
    return struct.pack("<II", len(patch), len(packed)) + packed


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: bsdiff_to_container.py BSDIFF40-PATCH CONTAINER\n")
        return 2
    with open(argv[1], "rb") as source:
        bsdiff_patch = source.read()
    try:
        container = convert(bsdiff_patch)
    except (ValueError, OSError, EOFError) as problem:
        sys.stderr.write("bsdiff_to_container.py: %s\n" % problem)
        return 1
    with open(argv[2], "wb") as target:
        target.write(container)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
