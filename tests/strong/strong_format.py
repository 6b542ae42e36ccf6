#!/usr/bin/python3
"""A second writer and reader of the strong container, written from its byte table alone
(Argon2id from python3-argon2, AES-GCM and HKDF from python3-cryptography), to check ours.

  strong_format.py golden FOLDER          writes the golden files the engine tests open
  strong_format.py read FOLDER            opens every NAME.strong there against NAME.plain
"""
import gzip
import os
import secrets
import struct
import sys
import zlib

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives import hashes, hmac
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

MAGIC = b"#0011-2#"
CHUNK = 179200
HEAD = 768000
INFO = b"ostrilan strong v1"
PASSWORD = "密码abc".encode("gbk")  # the same bytes as the engine tests' password


def master_key(password, kdf_salt, memory_log2, passes, lanes):
    return hash_secret_raw(password, kdf_salt, passes, 1 << memory_log2, lanes, 32, Type.ID, 0x13)


def file_keys(master, file_salt):
    both = HKDF(hashes.SHA256(), 64, file_salt, INFO).derive(master)
    return both[:32], both[32:]


def header_mac(k_mac, first96):
    h = hmac.HMAC(k_mac, hashes.SHA256())
    h.update(first96)
    return h.finalize()


def nonce(index, last):
    return b"\0\0\0" + struct.pack(">Q", index) + (b"\1" if last else b"\0")


def seal_chunks(k_enc, mac, plain):
    count = (len(plain) + CHUNK - 1) // CHUNK
    aead = AESGCM(k_enc)
    return b"".join(aead.encrypt(nonce(i, i == count - 1), plain[i * CHUNK:(i + 1) * CHUNK], mac)
                    for i in range(count))


def seal(plain, password, form, file_length, kdf=(10, 1, 4), kdf_salt=None, file_salt=None):
    """The container of `plain` (form 1), or the sealed head (form 2: plain is the head's member)."""
    kdf_salt = kdf_salt or os.urandom(16)
    file_salt = file_salt or os.urandom(32)
    first96 = (MAGIC + bytes([1, form, 1, 1, kdf[0], kdf[1], kdf[2], 1]) + bytes(8) + kdf_salt + file_salt
               + struct.pack("<QQ", len(plain), file_length if form == 2 else 0) + bytes(8))
    k_enc, k_mac = file_keys(master_key(password, kdf_salt, *kdf), file_salt)
    mac = header_mac(k_mac, first96)
    return first96 + mac + seal_chunks(k_enc, mac, plain)


def seal_whole(plain, password, **kw):
    return seal(plain, password, 1, 0, **kw)


def seal_head_form(data, password, **kw):
    member = gzip.compress(data[:HEAD], mtime=0)
    head = seal(member, password, 2, len(data), **kw)
    assert len(head) <= HEAD, "the head does not fit"
    return head + bytes(HEAD - len(head)) + data[HEAD:]


class Refused(Exception):
    pass


def open_container(data, password):
    """The plain bytes of a strong file (the whole file in either form), or Refused(why)."""
    if data[:8] != MAGIC:
        raise Refused("not strong")
    if len(data) < 128:
        raise Refused("damaged")
    version, form, kdf_code, aead_code, m, t, p, chunk_code = data[8:16]
    if (version, kdf_code, aead_code, chunk_code) != (1, 1, 1, 1) or form not in (1, 2):
        raise Refused("unsupported")
    if data[16:24] != bytes(8) or data[88:96] != bytes(8):
        raise Refused("unsupported")
    if not (10 <= m <= 18 and 1 <= t <= 10 and 1 <= p <= 8):
        raise Refused("unsupported")
    length, file_length = struct.unpack("<QQ", data[72:88])
    count = (length + CHUNK - 1) // CHUNK
    end = 128 + length + 16 * count
    if not 1 <= length <= len(data):
        raise Refused("damaged")
    if form == 1 and (file_length != 0 or len(data) != end):
        raise Refused("damaged")
    if form == 2 and (file_length != len(data) or file_length <= HEAD or end > HEAD or any(data[end:HEAD])):
        raise Refused("damaged")
    k_enc, k_mac = file_keys(master_key(password, data[24:40], m, t, p), data[40:72])
    mac = data[96:128]
    if not secrets.compare_digest(header_mac(k_mac, data[:96]), mac):
        raise Refused("wrong password")
    aead = AESGCM(k_enc)
    plain = b""
    at = 128
    for i in range(count):
        n = min(CHUNK, length - i * CHUNK)
        try:
            plain += aead.decrypt(nonce(i, i == count - 1), data[at:at + n + 16], mac)
        except Exception:
            raise Refused("damaged")
        at += n + 16
    if form == 1:
        return plain
    # The member must end exactly at L bytes and give exactly the head.
    inflater = zlib.decompressobj(31)
    head = inflater.decompress(plain)
    if not inflater.eof or inflater.unused_data or len(head) != HEAD:
        raise Refused("damaged")
    return head + data[HEAD:]


def patterned(n, seed):
    """Bytes both this script and the tests can name: text-like, so they pack well in git."""
    words = [b"strong ", b"chunk ", b"\xe5\xaf\x86\xe7\xa0\x81 ", b"head ", bytes([seed]) * 3, b"\n"]
    out = bytearray()
    i = seed
    while len(out) < n:
        out += words[i % len(words)]
        i = i * 7 + 3 & 0xFFFF
    return bytes(out[:n])


def golden(folder):
    os.makedirs(folder, exist_ok=True)
    files = {
        # Three chunks, the last one short: the first two can be swapped.
        "whole": (seal_whole, patterned(2 * CHUNK + 1000, 1), {}),
        # A head form with its tail, a file a little longer than the head.
        "head": (seal_head_form, patterned(HEAD + 40000, 2), {}),
        # The parameters the writer uses, once.
        "written_kdf": (seal_whole, patterned(5000, 3), {"kdf": (18, 3, 4)}),
    }
    for name, (sealer, plain, kw) in files.items():
        with open(os.path.join(folder, name + ".plain"), "wb") as f:
            f.write(plain)
        sealed = sealer(plain, PASSWORD, **kw)
        assert open_container(sealed, PASSWORD) == plain
        with open(os.path.join(folder, name + ".strong"), "wb") as f:
            f.write(sealed)


def read(folder):
    names = sorted(n[:-len(".strong")] for n in os.listdir(folder) if n.endswith(".strong"))
    if not names:
        print("no .strong files in", folder)
        return 1
    failed = 0
    for name in names:
        with open(os.path.join(folder, name + ".strong"), "rb") as f:
            sealed = f.read()
        with open(os.path.join(folder, name + ".plain"), "rb") as f:
            plain = f.read()
        try:
            ok = open_container(sealed, PASSWORD) == plain
            why = "" if ok else "other bytes"
        except Refused as refused:
            ok, why = False, str(refused)
        print(name, "opened" if ok else "NOT opened: " + why)
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "golden":
        golden(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        sys.exit(read(sys.argv[2]))
    else:
        sys.exit(__doc__)
