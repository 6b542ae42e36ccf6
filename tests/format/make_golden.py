#!/usr/bin/env python3
"""Reference for the stored-file tests, independent of the program: builds the stored
forms with openssl and Python's gzip from the byte offsets of the format, prints the MD5
of every sealed small file and writes the sealed head of the head-form file.

    python3 tests/format/make_golden.py tests/format/golden
"""
import gzip, hashlib, os, struct, subprocess, sys

CHUNK = 179200
TAG = b"5f4dCC3B5aA765D61D8327deb882cf99"   # the tag of "password"
SIGNATURE = bytes(int(c) for c in "2014090312345600000")


def plain(n):
    period = b"".join(b"%03u golden line\n" % u for u in range(1000))
    return (period * (n // len(period) + 1))[:n]


def aes_cbc(data, pad):
    args = ["openssl", "enc", "-aes-256-cbc", "-K", TAG.hex(), "-iv", "00" * 16]
    if not pad:
        args.append("-nopad")
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def container(data):
    p = 16 - len(data) % 16
    out = SIGNATURE + bytes([p // 10, p % 10, 2, 8, 6, 5])
    for start in range(0, len(data), CHUNK):
        chunk = data[start:start + CHUNK]
        out += aes_cbc(chunk, len(chunk) < CHUNK)
    return out


def main(folder):
    for n in (1, 179184, 179200, 400007):
        print(n, hashlib.md5(container(plain(n)) + TAG).hexdigest())
    head = plain(768000)
    sealed = container(gzip.compress(head, compresslevel=9, mtime=0))
    assert len(sealed) <= 767956
    with open(os.path.join(folder, "head_form.sealed"), "wb") as f:
        f.write(sealed)
    region = sealed + bytes(767956 - len(sealed)) + b"00110011" + struct.pack("<I", len(sealed)) + TAG
    print("head", len(sealed), hashlib.md5(region).hexdigest())


main(sys.argv[1])
