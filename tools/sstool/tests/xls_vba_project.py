"""A VBA project storage for the tests, built from MS-OVBA: an own compressor (literal and copy
tokens, a chunk stored uncompressed on request), a dir stream with project and module records,
module streams with a cache before their compressed source, the PROJECT and _VBA_PROJECT
streams and a form's sub-storage. project_tree() gives the "_VBA_PROJECT_CUR" storage as the
{name: bytes | dict} tree that xls_crypt.write_compound writes."""
import struct

CODE_PAGE = 1252


def _bits(produced):
    bits = 4
    while (1 << bits) < produced:
        bits += 1
    return bits


def _compress_chunk(chunk):
    out, pos = bytearray(), 0
    while pos < len(chunk):
        flag_at = len(out)
        out.append(0)
        for bit in range(8):
            if pos >= len(chunk):
                break
            bits = _bits(pos)
            max_length = (0xFFFF >> bits) + 3
            best_length, best_offset = 0, 0
            for offset in range(1, min(pos, 1 << (16 - bits), 300) + 1):
                length = 0
                while (length < max_length and pos + length < len(chunk)
                       and chunk[pos + length] == chunk[pos + length - offset]):
                    length += 1
                if length > best_length:
                    best_length, best_offset = length, offset
            if best_length >= 3:
                token = ((best_offset - 1) << (16 - bits)) | (best_length - 3)
                out += struct.pack("<H", token)
                out[flag_at] |= 1 << bit
                pos += best_length
            else:
                out.append(chunk[pos])
                pos += 1
    return bytes(out)


def compress(data, raw_chunks=()):
    """A compressed container; the chunks whose indexes are in raw_chunks (4,096 bytes each) are
    stored uncompressed."""
    out = bytearray([1])
    for index, start in enumerate(range(0, len(data), 4096)):
        chunk = data[start:start + 4096]
        body = _compress_chunk(chunk)
        if index in raw_chunks or (len(body) > 4096 and len(chunk) == 4096):
            assert len(chunk) == 4096
            out += struct.pack("<H", 0x3FFF) + chunk
        else:
            out += struct.pack("<H", 0xB000 | (len(body) + 2 - 3)) + body
    return bytes(out)


def record(record_id, data, size=None):
    return struct.pack("<HI", record_id, len(data) if size is None else size) + data


def _utf16(text):
    return text.encode("utf-16-le")


def _ansi(text):
    return text.encode("cp1252")


# name, module type (0x21 procedural, 0x22 document/class), stream name, source text
def default_modules():
    long_body = "".join(f"    total = total + {i} ' line {i:04d} of a long procedure\r\n"
                        for i in range(120))
    four_k = 'Attribute VB_Name = "Exact"\r\nSub Exact()\r\n'
    four_k += "' " + "x" * (4096 - len(four_k) - len("End Sub\r\n") - 4) + "\r\n" + "End Sub\r\n"
    assert len(four_k) == 4096
    return [
        ("ThisWorkbook", 0x22, "ThisWorkbook",
         'Attribute VB_Name = "ThisWorkbook"\r\nAttribute VB_Base = "0{00020819-0000-0000-'
         'C000-000000000046}"\r\nAttribute VB_GlobalNameSpace = False\r\nAttribute '
         'VB_Creatable = False\r\nAttribute VB_PredeclaredId = True\r\nAttribute VB_Exposed = '
         'True\r\nPrivate Sub Workbook_Open()\r\n    MsgBox "hello"\r\nEnd Sub\r\n'),
        ("Module1", 0x21, "Module1",
         'Attribute VB_Name = "Module1"\r\nSub Total()\r\n    Dim total As Long\r\n' +
         long_body + '    Range("A1").Value = total\r\nEnd Sub\r\n'),
        # Stored under a stream name other than the module's name.
        ("Helpers", 0x21, "HelpersStream",
         'Attribute VB_Name = "Helpers"\r\nFunction Twice(x)\r\n    Twice = 2 * x\r\n'
         'End Function\r\n'),
        ("Exact", 0x21, "Exact", four_k),
        ("Caf\u00e9Form", 0x22, "Caf\u00e9Form",
         'Attribute VB_Name = "Caf\u00e9Form"\r\nAttribute VB_Base = "0{C62A69F0-16DC-11CE-'
         '9E98-00AA00574A4F}"\r\nPrivate Sub UserForm_Click()\r\n    Me.Caption = "\u00e9t\u00e9"\r\n'
         'End Sub\r\n'),
        # Listed in dir, its stream missing.
        ("Ghost", 0x21, "Ghost", None),
    ]


def expected_json(modules=None):
    out = []
    for name, kind, _, text in modules or default_modules():
        if text is None:
            out.append({"name": name, "type": 0 if kind == 0x21 else 1, "attributes": [],
                        "source": None})
            continue
        lines = text.split("\r\n")[:-1]
        attributes = []
        while lines and lines[0].lower().startswith("attribute"):
            attributes.append(lines.pop(0).split(" ", 1)[1].strip())
        out.append({"name": name, "type": 0 if kind == 0x21 else 1, "attributes": attributes,
                    "source": lines})
    return out


def dir_stream(modules):
    project = (record(0x0001, struct.pack("<I", 1)) + record(0x0002, struct.pack("<I", 0x409)) +
               record(0x0014, struct.pack("<I", 0x409)) +
               record(0x0003, struct.pack("<H", CODE_PAGE)) + record(0x0004, b"VBAProject") +
               record(0x0005, b"") + record(0x0040, b"") + record(0x0006, b"") +
               record(0x003D, b"") + record(0x0007, struct.pack("<I", 0)) +
               record(0x0008, struct.pack("<I", 0)) +
               record(0x0009, struct.pack("<IH", 1234567, 8), size=4) +
               record(0x000C, b"") + record(0x003C, b"") +
               record(0x0016, b"stdole") + record(0x003E, _utf16("stdole")) +
               record(0x000D, struct.pack("<I", 10) + b"*\\G{00020430}" [:10] +
                      struct.pack("<IH", 0, 0)) +
               record(0x000F, struct.pack("<H", len(modules))) +
               record(0x0013, struct.pack("<H", 0xFFFF)))
    body = b""
    for name, kind, stream, _ in modules:
        body += (record(0x0019, _ansi(name)) + record(0x0047, _utf16(name)) +
                 record(0x001A, _ansi(stream)) + record(0x0032, _utf16(stream)) +
                 record(0x001C, b"") + record(0x0048, b"") +
                 record(0x0031, struct.pack("<I", 123)) +
                 record(0x001E, struct.pack("<I", 0)) + record(0x002C, struct.pack("<H", 0xFFFF)) +
                 record(kind, b"") + record(0x002B, b""))
    return project + body + record(0x0010, b"")


def project_tree(modules=None, dir_bytes=None):
    """The "_VBA_PROJECT_CUR" storage. Every module stream has 123 bytes of cache before its
    source; Module1 stores its first chunk uncompressed."""
    modules = modules or default_modules()
    vba = {"dir": dir_bytes if dir_bytes is not None else compress(dir_stream(modules)),
           "_VBA_PROJECT": struct.pack("<HHBH", 0x61CC, 0xFFFF, 0, 0)}
    for index, (name, _, stream, text) in enumerate(modules):
        if text is None:
            continue
        cache = bytes((index * 13 + i) & 0xFF for i in range(123))
        source = text.encode("cp1252")
        raw = (0,) if name == "Module1" else ()
        vba[stream] = cache + compress(source, raw)
    return {
        "PROJECT": b'ID="{11111111-2222-3333-4444-555555555555}"\r\nDocument=ThisWorkbook/'
                   b'&H00000000\r\nModule=Module1\r\nName="VBAProject"\r\n',
        "PROJECTwm": b"Module1\0M\0o\0d\0u\0l\0e\0001\0\0\0\0\0",
        "VBA": vba,
        "Caf\u00e9Form": {"\x01CompObj": bytes(range(60)), "f": bytes(range(200)) * 3,
                          "o": b"\x00\x02\x10\x00" + bytes(40), "\x03VBFrame": b"VERSION 5.00\r\n"},
    }
