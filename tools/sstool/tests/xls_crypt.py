"""A small RC4 encryptor of .xls workbooks for the tests, written from the key derivation of
MS-OFFCRYPTO (2.3.6) and the records MS-XLS leaves plain: it puts FILEPASS after the globals
BOF (moving the stream offsets that BOUNDSHEET, INDEX and EXTSST hold) and enciphers every
later record's data by its stream position. The file is written by libgsf with the streams'
exact sizes; the workbook stream ends at its last EOF."""
import hashlib
import struct

import gi
import olefile

gi.require_version("Gsf", "1")
from gi.repository import Gsf  # noqa: E402

DEFAULT_PASSWORD = "VelvetSweatshop"
PLAIN = {0x0809, 0x002F, 0x0194, 0x0195, 0x00E1, 0x0196, 0x0138}  # BOF ... RRDHEAD
BOUNDSHEET, INDEX, EXTSST, EOF, FILEPASS = 0x0085, 0x020B, 0x00FF, 0x000A, 0x002F
INTERFACE = {0x00E1, 0x00C1, 0x00E2}  # INTERFACEHDR, MMS, INTERFACEEND
SALT = bytes(range(0xA0, 0xB0))
VERIFIER = b"test verifier 16"


def keystream(key, count):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 0xFF
        state[i], state[j] = state[j], state[i]
    i = j = 0
    out = bytearray(count)
    for n in range(count):
        i = (i + 1) & 0xFF
        j = (j + state[i]) & 0xFF
        state[i], state[j] = state[j], state[i]
        out[n] = state[(state[i] + state[j]) & 0xFF]
    return bytes(out)


def password_digest(password, salt):
    h0 = hashlib.md5(password[:31].encode("utf-16-le")).digest()
    return hashlib.md5((h0[:5] + salt) * 16).digest()


def block_key(digest, block):
    return hashlib.md5(digest[:5] + struct.pack("<I", block)).digest()


def records(stream):
    """(id, data) up to and including the last EOF; padding after it is dropped."""
    out, pos, end = [], 0, 0
    while pos + 4 <= len(stream):
        record_id, length = struct.unpack_from("<HH", stream, pos)
        out.append((record_id, bytearray(stream[pos + 4:pos + 4 + length])))
        pos += 4 + length
        if record_id == EOF:
            end = len(out)
    return out[:end]


def filepass(password, kind="rc4", salt=SALT):
    if kind == "xor":
        return struct.pack("<HHH", 0, 0x1234, 0x5678)
    if kind == "cryptoapi":
        # Type 1, version 4.2, then a CryptoAPI header of its own: only the version matters.
        return struct.pack("<HHH", 1, 4, 2) + bytes(64)
    key = block_key(password_digest(password, salt), 0)
    verifier_hash = hashlib.md5(VERIFIER).digest()
    stream = keystream(key, 32)
    enciphered = bytes(a ^ b for a, b in zip(VERIFIER + verifier_hash, stream))
    return struct.pack("<HHH", 1, 1, 1) + salt + enciphered


def encrypt_stream(stream, password=DEFAULT_PASSWORD, kind="rc4", drop_interface=False):
    """The workbook stream encrypted; drop_interface leaves INTERFACEHDR, MMS and INTERFACEEND
    out, so that another record follows FILEPASS."""
    recs = records(stream)
    assert recs[0][0] == 0x0809, "the stream must start with a BOF"
    kept = [recs[0], (FILEPASS, bytearray(filepass(password, kind)))]
    kept += [r for r in recs[1:] if not (drop_interface and r[0] in INTERFACE)]
    new_positions, position = [], 0
    for record_id, data in kept:
        new_positions.append(position)
        position += 4 + len(data)
    dropped, position = [], 0
    for record_id, data in recs:
        if drop_interface and record_id in INTERFACE:
            dropped.append((position, 4 + len(data)))
        position += 4 + len(data)
    inserted = 4 + len(kept[1][1])

    def shift(offset):
        """Offsets behind the globals BOF move by FILEPASS and the records left out before."""
        if offset < 4 + len(recs[0][1]):
            return offset
        return offset + inserted - sum(size for at, size in dropped if at < offset)

    for record_id, data in kept:
        if record_id == BOUNDSHEET:
            struct.pack_into("<I", data, 0, shift(struct.unpack_from("<I", data, 0)[0]))
        elif record_id == INDEX:
            struct.pack_into("<I", data, 12, shift(struct.unpack_from("<I", data, 12)[0]))
            for at in range(16, len(data) - 3, 4):
                struct.pack_into("<I", data, at, shift(struct.unpack_from("<I", data, at)[0]))
        elif record_id == EXTSST:
            for at in range(2, len(data) - 7, 8):
                struct.pack_into("<I", data, at, shift(struct.unpack_from("<I", data, at)[0]))
    out = bytearray()
    for record_id, data in kept:
        out += struct.pack("<HH", record_id, len(data)) + data
    if kind != "rc4":
        return bytes(out)
    digest = password_digest(password, SALT)
    for position, (record_id, data) in zip(new_positions[2:], kept[2:]):
        data_at = position + 4
        plain = len(data) if record_id in PLAIN else min(4, len(data)) if record_id == BOUNDSHEET else 0
        crypt(out, data_at + plain, data_at + len(data), digest)
    return bytes(out)


def crypt(buffer, begin, end, digest):
    position = begin
    while position < end:
        block, offset = divmod(position, 1024)
        part = min(end, (block + 1) * 1024) - position
        stream = keystream(block_key(digest, block), offset + part)[offset:]
        for n in range(part):
            buffer[position + n] ^= stream[n]
        position += part


def tree_of(path):
    """Every stream of a compound file: {name: bytes | dict}."""
    ole = olefile.OleFileIO(path)
    tree = {}
    for entry in ole.listdir(streams=True, storages=True):
        node = tree
        for name in entry[:-1]:
            node = node.setdefault(name, {})
        if ole.get_type(entry) == olefile.STGTY_STORAGE:
            node.setdefault(entry[-1], {})
        else:
            node[entry[-1]] = ole.openstream(entry).read()
    ole.close()
    return tree


def write_compound(path, tree):
    sink = Gsf.OutputStdio.new(path)
    ole = Gsf.OutfileMSOle.new_full(sink, 512, 64)

    def fill(parent, items):
        for name, value in items.items():
            child = parent.new_child(name, isinstance(value, dict))
            if isinstance(value, dict):
                fill(child, value)
            elif value:
                child.write(value)
            child.close()

    fill(ole, tree)
    ole.close()


def encrypt_file(source, target, password=DEFAULT_PASSWORD, kind="rc4", drop_interface=False):
    tree = tree_of(source)
    tree["Workbook"] = encrypt_stream(tree["Workbook"], password, kind, drop_interface)
    write_compound(target, tree)
    return target


def plain_file(source, target):
    """The same workbook rewritten without encryption and without padding, to compare with."""
    tree = tree_of(source)
    out = bytearray()
    for record_id, data in records(tree["Workbook"]):
        out += struct.pack("<HH", record_id, len(data)) + data
    tree["Workbook"] = bytes(out)
    write_compound(target, tree)
    return target
