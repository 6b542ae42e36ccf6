#!/usr/bin/env python3
"""Prints the target path of a Windows shortcut (.lnk): the local base path of its link info."""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO = 0x1, 0x2


def target(data):
    header_size, = struct.unpack_from("<I", data, 0)
    flags, = struct.unpack_from("<I", data, 0x14)
    at = header_size
    if flags & HAS_ID_LIST:
        id_list_size, = struct.unpack_from("<H", data, at)
        at += 2 + id_list_size
    if not flags & HAS_LINK_INFO:
        sys.exit("the shortcut has no link info")
    info_header_size, = struct.unpack_from("<I", data, at + 4)
    base_offset, = struct.unpack_from("<I", data, at + 16)
    if info_header_size >= 0x24:
        unicode_offset, = struct.unpack_from("<I", data, at + 28)
        if unicode_offset:
            start = at + unicode_offset
            end = data.index(b"\0\0", start)
            end += (end - start) % 2
            return data[start:end].decode("utf-16-le")
    start = at + base_offset
    return data[start:data.index(b"\0", start)].decode("cp936")


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        print(target(f.read()))
