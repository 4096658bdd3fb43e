#!/usr/bin/env python3
"""Zips the skin folder into the archive built into the launcher.

usage: zip_resources.py RESOURCES_DIR OUT_ZIP OUT_CPP [EXTRA_DIR ...]

Entries are named "resources/" + their path below RESOURCES_DIR, folders
included (with a trailing "/"), in sorted order; the files below each
EXTRA_DIR (images drawn at build time) join them as if they lay below
RESOURCES_DIR, and a file found in two places is an error. Every entry
has the same fixed time stamp and permissions, so the same files always
give the same bytes.
Files and folders whose names begin with "." are left out. OUT_CPP defines
BuiltInSkinArchive() over the archive's bytes.
"""

import os
import sys
import zipfile

STAMP = (1980, 1, 1, 0, 0, 0)
PREFIX = "resources/"


def entries(roots):
    """(entry name, path on disk or None for a folder), sorted by name."""
    found = {PREFIX: None}
    for root in roots:
        for name, path in entries_below(root):
            if name in found and (path is not None or found[name] is not None):
                raise SystemExit("zip_resources.py: %s comes from two places" % name)
            found[name] = path
    return sorted(found.items())


def entries_below(root):
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith(".")]
        relative = os.path.relpath(folder, root)
        base = PREFIX if relative == "." else PREFIX + relative.replace(os.sep, "/") + "/"
        for d in subfolders:
            found.append((base + d + "/", None))
        for f in files:
            if not f.startswith("."):
                found.append((base + f, os.path.join(folder, f)))
    return found


def make_zip(roots, out_zip):
    with zipfile.ZipFile(out_zip + ".part", "w") as archive:
        for name, path in entries(roots):
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.create_system = 3  # Unix, so the permissions below mean what they say
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as source:
                    archive.writestr(info, source.read(), compresslevel=9)
    os.replace(out_zip + ".part", out_zip)


def literal(data):
    """The bytes as C++ string-literal lines; every escape is three octal
    digits, so a digit after one is never taken into it."""
    lines = []
    line = []
    width = 0
    for byte in data:
        c = chr(byte)
        if 32 <= byte < 127 and c not in '"\\?':
            piece = c
        else:
            piece = "\\%03o" % byte
        line.append(piece)
        width += len(piece)
        if width >= 96:
            lines.append('    "' + "".join(line) + '"')
            line, width = [], 0
    if line or not lines:
        lines.append('    "' + "".join(line) + '"')
    return "\n".join(lines)


def make_cpp(out_zip, out_cpp):
    with open(out_zip, "rb") as f:
        data = f.read()
    text = (
        "// Made at build time by cmake/zip_resources.py from the \"resources\" folder.\n"
        '#include "uikit_ext/skin_archive.h"\n'
        "\n"
        "namespace {\n"
        "\n"
        "alignas(8) const char kSkinArchive[] =\n"
        + literal(data)
        + ";\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "std::span<const uint8_t> BuiltInSkinArchive() {\n"
        "  return {reinterpret_cast<const uint8_t*>(kSkinArchive), sizeof(kSkinArchive) - 1};\n"
        "}\n"
    )
    with open(out_cpp + ".part", "w", encoding="ascii") as f:
        f.write(text)
    os.replace(out_cpp + ".part", out_cpp)


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    root, out_zip, out_cpp = argv[1:4]
    make_zip([root] + argv[4:], out_zip)
    make_cpp(out_zip, out_cpp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
