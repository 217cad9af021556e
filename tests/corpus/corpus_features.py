"""Counts what a workbook holds besides its cell values, read straight from its package or its
compound file without any spreadsheet library, so that a write can be checked against the
workbook it came from:

    counts(path) -> {"book": {...}, "sheets": {SHEET: {...}}}

Per sheet: "pictures", "charts", "comments", "names" (defined names local to the sheet),
"merged" (merged areas), "validations", "cf" (conditional format rules), "cf_ranges" (.xls: the
ranges the formats cover), "hyperlinks" and "protected" (1 for a protected sheet); only counts
above zero are kept. Charts count every kind: embedded ones and chart sheets, of DrawingML and
of its chart extensions, and in .xls every chart substream. Per workbook:
"names" (global names) and "macros" (a digest of the VBA project's bytes). A sheet of an
encrypted .xls is named by its place ("#1"), and only what the record headers show is counted.

    package_problems(path, source) -> [TEXT, ...]

what is wrong with a written package: a part twice in the zip, an XML part an XML parser
refuses, a relationship to a part that is not there; what the source package had already is not
counted against the write.

    formula_places(path) -> {SHEET: {(ROW, COL), ...}}

the cells (0-based) that a package's sheets hold as formulas: those with a formula element, and
every cell of an array formula's range."""
import collections
import hashlib
import io
import posixpath
import struct
import zipfile
import zlib
import xml.etree.ElementTree as ET

import olefile

PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"
# Charts of every kind a drawing shows: those of DrawingML (both editions) and the chart
# extensions of later editions (histograms, waterfalls, ...).
CHART_NS = ("http://schemas.openxmlformats.org/drawingml/2006/chart",
            "http://purl.oclc.org/ooxml/drawingml/chart",
            "http://schemas.microsoft.com/office/drawing/2014/chartex")
SHEET_PROTECTION_ON = ("1", "true")


def _local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def _namespace(tag):
    return tag[1:].split("}", 1)[0] if isinstance(tag, str) and tag.startswith("{") else ""


def _digest(data):
    return hashlib.sha1(data).hexdigest()[:16]


def _add(table, key, count=1):
    if count:
        table[key] = table.get(key, 0) + count


def _walk(element):
    """The elements below element, leaving out the fallbacks of alternate content (the same
    object written a second time for older readers)."""
    for child in element:
        if _local(child.tag) == "Fallback":
            continue
        yield child
        yield from _walk(child)


# --- Packages ----------------------------------------------------------------------------------

class _Package:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)
        self.names = {info.filename for info in self.zip.infolist()}
        self.lower = {name.lower(): name for name in self.names}

    def find(self, name):
        return self.lower.get(name.lower().lstrip("/"))

    def xml(self, name):
        found = self.find(name)
        if found is None:
            return None
        data = _read_part(self, found)
        try:
            return None if isinstance(data, Exception) else ET.fromstring(data)
        except ET.ParseError:
            return None

    def relationships(self, part):
        """[(type, part name or None when external, target as written)] of a part."""
        folder, base = posixpath.split(part)
        root = self.xml(posixpath.join(folder, "_rels", base + ".rels"))
        found = []
        for rel in [] if root is None else root.iter(PKG_REL):
            target = rel.get("Target") or ""
            if rel.get("TargetMode") == "External":
                found.append((rel.get("Type") or "", None, target, rel.get("Id")))
                continue
            name = target[1:] if target.startswith("/") else \
                posixpath.normpath(posixpath.join(folder, target))
            found.append((rel.get("Type") or "", name, target, rel.get("Id")))
        return found


def _workbook_part(package):
    for kind, name, _, _ in package.relationships(""):
        if kind.endswith("/officeDocument") and name and package.find(name):
            return package.find(name)
    return package.find("xl/workbook.xml")


def _drawing_counts(package, part, counts):
    root = package.xml(part)
    if root is None:
        return
    for element in _walk(root):
        name = _local(element.tag)
        if name == "pic":
            _add(counts, "pictures")
        elif name == "chart" and _namespace(element.tag) in CHART_NS:
            _add(counts, "charts")


def _sheet_counts(package, part):
    counts = {}
    root = package.xml(part)
    if root is not None:
        for element in _walk(root):
            name = _local(element.tag)
            if name == "mergeCell":
                _add(counts, "merged")
            elif name == "dataValidation":
                _add(counts, "validations")
            elif name == "cfRule":
                _add(counts, "cf")
            elif name == "hyperlink":
                _add(counts, "hyperlinks")
            elif name == "sheetProtection" and element.get("sheet") in SHEET_PROTECTION_ON:
                _add(counts, "protected")
    for kind, name, _, _ in package.relationships(part):
        found = package.find(name) if name else None
        if found is None:
            continue
        if kind.endswith("/drawing"):
            _drawing_counts(package, found, counts)
        elif kind.endswith("/comments"):
            comments = package.xml(found)
            if comments is not None:
                _add(counts, "comments", sum(1 for e in comments.iter()
                                             if _local(e.tag) == "comment"))
    return counts


def _package_counts(path):
    package = _Package(path)
    book = {}
    sheets = {}
    part = _workbook_part(package)
    root = package.xml(part) if part else None
    if root is None:
        return {"book": book, "sheets": sheets}
    targets = {rid: name for _, name, _, rid in package.relationships(part)}
    order = []
    for element in root.iter():
        if _local(element.tag) != "sheet":
            continue
        name = element.get("name") or ""
        rid = next((v for k, v in element.attrib.items() if _local(k) == "id"), None)
        order.append(name)
        target = package.find(targets.get(rid) or "")
        sheets[name] = _sheet_counts(package, target) if target else {}
    for element in root.iter():
        if _local(element.tag) != "definedName":
            continue
        local = element.get("localSheetId")
        if local is not None and local.isdigit() and int(local) < len(order):
            _add(sheets[order[int(local)]], "names")
        else:
            _add(book, "names")
    for name in sorted(package.names):
        if name.lower().endswith("vbaproject.bin"):
            book["macros"] = _digest(package.zip.read(name))
    return {"book": book, "sheets": sheets}


def _read_part(package, name):
    """The bytes of a part, or the exception that unpacking it raised."""
    try:
        return package.zip.read(name)
    except (zipfile.BadZipFile, zlib.error, EOFError, OSError, ValueError,
            NotImplementedError, RuntimeError) as error:
        return error


def package_problems(path, source=None):
    """What is wrong with the package at path that was not wrong with source already."""
    problems = []
    if not is_package(path):
        return [] if source is not None and not is_package(source) else \
            ["it is no zip package"]
    with zipfile.ZipFile(path) as z:
        names = [info.filename for info in z.infolist()]
    old = None
    if source is not None and is_package(source):
        old = _Package(source)
    twice = {name for name, count in collections.Counter(names).items() if count > 1}
    if old is not None:  # what the source held twice already
        twice -= {name for name, count in collections.Counter(old.zip.namelist()).items()
                  if count > 1}
    for name in sorted(twice):
        problems.append(f'part "{name}" is in the zip twice')
    package = _Package(path)
    for name in sorted(package.names):
        if not name.lower().endswith((".xml", ".rels", ".vml")) or name.endswith("/"):
            continue
        data = _read_part(package, name)
        if isinstance(data, Exception):
            if old is None or not old.find(name) or \
                    not isinstance(_read_part(old, old.find(name)), Exception):
                problems.append(f'part "{name}" can not be unpacked: {data}')
            continue
        try:
            ET.fromstring(data)
        except ET.ParseError as error:
            # A part that was as broken in the source, byte for byte, was kept as it came.
            if old is not None and old.find(name) and _read_part(old, old.find(name)) == data:
                continue
            problems.append(f'part "{name}" is not well-formed XML: {error}')
    for name in sorted(package.names):
        if not name.lower().endswith(".rels"):
            continue
        folder = posixpath.dirname(posixpath.dirname(name))
        source_part = posixpath.join(folder, posixpath.basename(name)[:-5])
        if source_part != "" and not package.find(source_part) and source_part != "/":
            continue  # relationships of a part that is not there are read by nobody
        for _, target, written, _ in package.relationships(source_part.lstrip("/")):
            if target is None or package.find(target) or target.endswith("/"):
                continue
            if old is not None and old.find(name) and any(
                    t == target for _, t, _, _ in old.relationships(source_part.lstrip("/"))) \
                    and not old.find(target):
                continue  # dangling in the source already
            problems.append(f'"{name}" points at "{written}", which is not in the package')
    return problems


# --- Compound files and BIFF records ----------------------------------------------------------

BOF_IDS = (0x0809, 0x0409, 0x0209, 0x0009)
EOF_ID = 0x000A
BOUNDSHEET = 0x0085
FILEPASS = 0x002F
NAME_IDS = (0x0018, 0x0218)
OBJ = 0x005D
NOTE = 0x001C
PROTECT = 0x0012
MERGEDCELLS = 0x00E5
DV = 0x01BE
CONDFMT = 0x01B0
CF = 0x01B1
CF12 = 0x087A
HLINK = 0x01B8
CHART_SUBSTREAM = 0x0020
GLOBALS_SUBSTREAM = 0x0005
OBJ_PICTURE = 0x08


def _records(data):
    at = 0
    while at + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, at)
        yield at, record_id, data[at + 4:at + 4 + length]
        at += 4 + length


def _sheet_name(body, biff8):
    """The name a BOUNDSHEET record gives its sheet."""
    if len(body) < 8:
        return None
    count = body[6]
    if not biff8:
        return body[7:7 + count].decode("cp1252", "replace")
    if len(body) < 8:
        return None
    wide = body[7] & 1
    text = body[8:8 + count * (2 if wide else 1)]
    return text.decode("utf-16-le", "replace") if wide else text.decode("latin-1")


def _workbook_stream(path):
    """The workbook stream of a compound file, or the whole file for an early edition's plain
    stream; plus the digest of the VBA project's storage, if any."""
    with open(path, "rb") as f:
        head = f.read(8)
    if head != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        with open(path, "rb") as f:
            return f.read(), None
    ole = olefile.OleFileIO(path)
    try:
        streams = ole.listdir(streams=True, storages=False)
        stream = next((s for s in streams if len(s) == 1 and s[0].lower() == "workbook"), None) \
            or next((s for s in streams if len(s) == 1 and s[0].lower() == "book"), None)
        data = ole.openstream(stream).read() if stream else b""
        project = sorted(s for s in streams if s[0] == "_VBA_PROJECT_CUR")
        macros = None
        if project:
            digest = hashlib.sha1()
            for s in project:
                digest.update("/".join(s).encode("utf-8") + b"\0")
                digest.update(ole.openstream(s).read())
            macros = digest.hexdigest()[:16]
        return data, macros
    finally:
        ole.close()


def _compound_counts(path):
    data, macros = _workbook_stream(path)
    book = {}
    if macros:
        book["macros"] = macros
    names_by_offset = {}
    sheet_order = []
    names_local = []
    encrypted = False
    biff8 = False
    depth = 0
    current = None  # the counts of the sheet whose substream we are in
    sheets = {}
    substream_index = 0
    for at, record_id, body in _records(data):
        if record_id in BOF_IDS:
            kind = struct.unpack_from("<H", body, 2)[0] if len(body) >= 4 else 0
            if depth == 0:
                if record_id == 0x0809 and len(body) >= 2:
                    biff8 = struct.unpack_from("<H", body, 0)[0] == 0x0600 or biff8
                if kind != GLOBALS_SUBSTREAM:
                    name = names_by_offset.get(at)
                    if name is None or encrypted:
                        substream_index += 1
                        name = f"#{substream_index}" if encrypted or name is None else name
                    current = sheets.setdefault(name, {})
                    if kind == CHART_SUBSTREAM:
                        _add(current, "charts")
            elif kind == CHART_SUBSTREAM and current is not None:
                _add(current, "charts")
            depth += 1
            continue
        if record_id == EOF_ID:
            depth = max(0, depth - 1)
            if depth == 0:
                current = None
            continue
        if record_id == FILEPASS:
            encrypted = True
            continue
        if depth == 1 and current is None:  # the globals
            if record_id == BOUNDSHEET and len(body) >= 4:
                offset = struct.unpack_from("<I", body, 0)[0]
                name = None if encrypted else _sheet_name(body, biff8)
                if name is not None:
                    names_by_offset[offset] = name
                sheet_order.append(name)
            elif record_id in NAME_IDS:
                sheet = struct.unpack_from("<H", body, 8)[0] if len(body) >= 10 and \
                    not encrypted and biff8 else 0
                names_local.append(sheet)
            continue
        if current is None:
            continue
        if record_id in NAME_IDS and not sheet_order:
            # A worksheet file of Excel 4.0 and older has no globals: its names, in the one
            # sheet, are the workbook's (a write of it puts them into the globals).
            names_local.append(0)
        elif record_id == OBJ:
            if not encrypted and len(body) >= 6 and struct.unpack_from("<H", body, 0)[0] == 0x15 \
                    and struct.unpack_from("<H", body, 4)[0] == OBJ_PICTURE:
                _add(current, "pictures")
        elif record_id == NOTE:
            _add(current, "comments")
        elif record_id == MERGEDCELLS:
            _add(current, "merged", 1 if encrypted or len(body) < 2
                 else struct.unpack_from("<H", body, 0)[0])
        elif record_id == DV:
            _add(current, "validations")
        elif record_id in (CF, CF12):
            _add(current, "cf")
        elif record_id == CONDFMT and not encrypted and len(body) >= 14:
            _add(current, "cf_ranges", struct.unpack_from("<H", body, 12)[0])
        elif record_id == HLINK:
            _add(current, "hyperlinks")
        elif record_id == PROTECT and depth == 1 and not encrypted and len(body) >= 2 \
                and struct.unpack_from("<H", body, 0)[0] != 0:
            _add(current, "protected")
    for sheet in names_local:
        name = sheet_order[sheet - 1] if 0 < sheet <= len(sheet_order) else None
        if name is not None and name in sheets:
            _add(sheets[name], "names")
        else:
            _add(book, "names")
    return {"book": book, "sheets": sheets}


def _place(ref):
    """(row, col), 0-based, of a reference such as "B3"; None for anything else."""
    letters = ref.rstrip("0123456789")
    digits = ref[len(letters):]
    if not letters.isalpha() or not letters.isascii() or not digits:
        return None
    col = 0
    for letter in letters.upper():
        col = col * 26 + ord(letter) - 64
    return int(digits) - 1, col - 1


def _sheet_formula_places(package, part):
    places = set()
    found = package.find(part)
    data = _read_part(package, found) if found else None
    if data is None or isinstance(data, Exception):
        return places
    row, col = -1, -1
    for event, element in ET.iterparse(io.BytesIO(data), events=("start", "end")):
        name = _local(element.tag)
        if event == "start":
            if name == "row":
                number = element.get("r")
                row = int(number) - 1 if number and number.isdigit() else row + 1
                col = -1
        elif name == "c":
            place = _place(element.get("r") or "")
            row, col = place if place else (row, col + 1)
            for child in element:
                if _local(child.tag) != "f":
                    continue
                places.add((row, col))
                ends = (child.get("ref") or "").split(":")
                if child.get("t") == "array" and len(ends) == 2:
                    first, last = _place(ends[0]), _place(ends[1])
                    if first and last:
                        places.update((r, c) for r in range(first[0], last[0] + 1)
                                      for c in range(first[1], last[1] + 1))
            element.clear()
        elif name == "row":
            element.clear()
    return places


def formula_places(path):
    """{sheet name: cells held as formulas}; None when path is no package these walk."""
    try:
        if not is_package(path):
            return None
        package = _Package(path)
        part = _workbook_part(package)
        root = package.xml(part) if part else None
        if root is None:
            return None
        targets = {rid: name for _, name, _, rid in package.relationships(part)}
        places = {}
        for element in root.iter():
            if _local(element.tag) != "sheet":
                continue
            rid = next((v for k, v in element.attrib.items() if _local(k) == "id"), None)
            target = targets.get(rid)
            places[element.get("name") or ""] = \
                _sheet_formula_places(package, target) if target else set()
        return places
    except (zipfile.BadZipFile, OSError, EOFError, ValueError, KeyError, ET.ParseError,
            RuntimeError, NotImplementedError):
        return None


def old_edition(path):
    """Whether the workbook at path is an .xls of Excel 5.0/95 or older (BIFF2 to BIFF5), which
    a write gives back as BIFF5, whose texts are in the workbook's 8-bit code page."""
    try:
        if is_package(path):
            return False
        data, _ = _workbook_stream(path)
    except (OSError, ValueError, KeyError, struct.error, RuntimeError, TypeError):
        return False
    if len(data) < 6:
        return False
    record_id, _, version = struct.unpack_from("<HHH", data, 0)
    return record_id in (0x0009, 0x0209, 0x0409) or (record_id == 0x0809 and version < 0x0600)


def is_package(path):
    """Whether the file starts as a zip package does (zipfile.is_zipfile also takes files that
    merely hold an end record near their end, as some compound files do)."""
    with open(path, "rb") as f:
        return f.read(4) == b"PK\x03\x04" and zipfile.is_zipfile(path)


def counts(path):
    """The counts of the workbook at path; None when it is neither a package nor a record
    stream that these counters can walk."""
    try:
        if is_package(path):
            return _package_counts(path)
        return _compound_counts(path)
    except (zipfile.BadZipFile, OSError, EOFError, ValueError, KeyError, struct.error,
            RuntimeError, NotImplementedError, IndexError, TypeError, AttributeError):
        return None
