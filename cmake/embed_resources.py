#!/usr/bin/env python3
"""Writes the C++ source of the resources built into the launcher.

usage: embed_resources.py OUT_CPP TYPE:ID:PATH ...

Each file is taken into the program by the assembler (.incbin) and found
with os::FindEmbeddedResource(TYPE, ID); resources naming the same file
share its bytes. The source names the files by absolute path and changes
only when the list does (the build tracks the files themselves).
"""

import os
import sys


def asm_string(path):
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    entries = []
    blobs = []  # absolute paths, in order of first use
    for item in argv[2:]:
        kind, number, path = item.split(":", 2)
        path = os.path.abspath(path)
        if path not in blobs:
            blobs.append(path)
        entries.append((kind, int(number), blobs.index(path)))

    lines = [
        "// Made at build time by cmake/embed_resources.py.",
        '#include "platform/os/embedded_resource.h"',
        "",
        "#include <cstdint>",
        "",
    ]
    if blobs:
        lines.append('asm(".section .rodata.launcher_resources,\\"a\\",@progbits\\n"')
        for i, path in enumerate(blobs):
            lines += [
                '    ".balign 16\\n"',
                '    ".globl launcher_resource_%d_begin\\n"' % i,
                '    ".hidden launcher_resource_%d_begin\\n"' % i,
                '    "launcher_resource_%d_begin:\\n"' % i,
                '    ".incbin " %s "\\n"' % asm_string(asm_string(path)),
                '    ".globl launcher_resource_%d_end\\n"' % i,
                '    ".hidden launcher_resource_%d_end\\n"' % i,
                '    "launcher_resource_%d_end:\\n"' % i,
            ]
        lines.append('    ".previous\\n");')
        lines.append("")
        lines.append('extern "C" {')
        for i in range(len(blobs)):
            lines.append('__attribute__((visibility("hidden"))) extern const uint8_t launcher_resource_%d_begin[];' % i)
            lines.append('__attribute__((visibility("hidden"))) extern const uint8_t launcher_resource_%d_end[];' % i)
        lines.append("}")
        lines.append("")
    lines += [
        "namespace os {",
        "",
        "std::span<const uint8_t> FindEmbeddedResource(std::string_view type, int id) {",
        "  struct Entry {",
        "    std::string_view type;",
        "    int id;",
        "    const uint8_t* begin;",
        "    const uint8_t* end;",
        "  };",
        "  static const Entry kEntries[] = {",
    ]
    for kind, number, blob in entries:
        lines.append('      {"%s", %d, launcher_resource_%d_begin, launcher_resource_%d_end},' % (kind, number, blob, blob))
    if not entries:
        lines.append("      {\"\", 0, nullptr, nullptr},")
    lines += [
        "  };",
        "  for (const Entry& e : kEntries) {",
        "    if (e.begin != nullptr && e.type == type && e.id == id) {",
        "      return {e.begin, static_cast<size_t>(e.end - e.begin)};",
        "    }",
        "  }",
        "  return {};",
        "}",
        "",
        "}  // namespace os",
        "",
    ]
    text = "\n".join(lines)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".part", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
