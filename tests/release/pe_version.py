#!/usr/bin/env python3
"""Prints the version resource of a PE file: the fixed file and product versions and the strings.

Reads the resource section itself, so the check does not trust any tool of the build.
Output lines: "FILEVERSION a.b.c.d", "PRODUCTVERSION a.b.c.d", then "key=value" per string.
"""
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address outside every section")

    def resource_entries(self, directory):
        base = self.offset(self.resource_rva)
        named, ids = struct.unpack_from("<12xHH", self.data, base + directory)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            yield name, target

    def version_resource(self):
        base = self.offset(self.resource_rva)
        for name, target in self.resource_entries(0):
            if name != RT_VERSION:
                continue
            _, names = next(self.resource_entries(target & 0x7FFFFFFF))
            _, data_entry = next(self.resource_entries(names & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", self.data, base + data_entry)
            start = self.offset(rva)
            return self.data[start:start + size]
        raise ValueError("no version resource")


def read_block(data, at):
    """One node of the version tree: (key, value bytes, text flag, children, end)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_size]
    children, child = [], (value_at + value_size + 3) & ~3
    while child < at + length:
        node = read_block(data, child)
        children.append(node)
        child = (node[4] + 3) & ~3
    return key, value, text, children, at + length


def version_text(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def describe(path):
    with open(path, "rb") as f:
        resource = Image(f.read()).version_resource()
    key, fixed, _, children, _ = read_block(resource, 0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed)[0] != FIXED_SIGNATURE:
        raise ValueError("malformed version resource")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    lines = ["FILEVERSION " + version_text(file_ms, file_ls), "PRODUCTVERSION " + version_text(product_ms, product_ls)]
    for child in children:
        if child[0] != "StringFileInfo":
            continue
        for table in child[3]:
            for name, value, _, _, _ in table[3]:
                lines.append("%s=%s" % (name, value.decode("utf-16-le").rstrip("\0")))
    return lines


if __name__ == "__main__":
    print("\n".join(describe(sys.argv[1])))
