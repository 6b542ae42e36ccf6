#!/usr/bin/env python3
"""Writes a zip of the given files at its top level, the same bytes on every run.

Entries are sorted by name and dated SOURCE_DATE_EPOCH. A name that is not ASCII is stored in
code page 936, as the file manager of a Chinese Windows reads it, with its UTF-8 form in the
Info-ZIP Unicode path field for every other tool.
"""
import os
import struct
import sys
import time
import zlib

UNICODE_PATH_FIELD = 0x7075
VERSION = 20  # 2.0: deflate; made on MS-DOS/Windows, so attributes are DOS ones
DOS_ARCHIVE = 0x20


def dos_time(epoch):
    t = time.gmtime(max(epoch, 315532800))  # zip dates start in 1980
    return ((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2),
            ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday)


def stored_name(name):
    try:
        return name.encode("ascii"), b""
    except UnicodeEncodeError:
        header = name.encode("cp936")
        utf8 = name.encode("utf-8")
        field = struct.pack("<BI", 1, zlib.crc32(header)) + utf8
        return header, struct.pack("<HH", UNICODE_PATH_FIELD, len(field)) + field


def deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def write_zip(out_path, paths, epoch):
    mtime, mdate = dos_time(epoch)
    body, directory = bytearray(), bytearray()
    entries = sorted((os.path.basename(p), p) for p in paths)
    for name, path in entries:
        with open(path, "rb") as f:
            data = f.read()
        packed = deflate(data)
        crc = zlib.crc32(data)
        raw_name, extra = stored_name(name)
        common = struct.pack("<HHHHHIIIHH", VERSION, 0, 8, mtime, mdate, crc, len(packed), len(data),
                             len(raw_name), len(extra))
        directory += struct.pack("<IH", 0x02014B50, VERSION) + common
        directory += struct.pack("<HHHII", 0, 0, 0, DOS_ARCHIVE, len(body)) + raw_name + extra
        body += struct.pack("<I", 0x04034B50) + common + raw_name + extra + packed
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    with open(out_path, "wb") as f:
        f.write(bytes(body + directory + end))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: release_zip.py OUT.zip FILE...")
    write_zip(sys.argv[1], sys.argv[2:], int(os.environ.get("SOURCE_DATE_EPOCH", "0")))
