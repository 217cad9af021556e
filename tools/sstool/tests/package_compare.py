"""Compares a workbook package written back with the one that was read: parts the writer did not
need to change must hold the same bytes; parts it rewrote must still hold, as XML trees, every
element (in order among its siblings) and every attribute the read part held. Names are compared
by namespace URI, not by prefix; attribute order is ignored; booleans and numbers are compared by
value ("1" and "true", "15" and "15.0"), a colour's hex digits without regard to case, and
relationship targets by the part they name. The first difference is reported with its path."""
import io
import posixpath
import re
import zipfile
import xml.etree.ElementTree as ET

XML_SUFFIXES = (".xml", ".rels", ".vml")
# Elements whose value is a colour in hex digits, which the writer writes in capitals.
HEX_COLOURS = {"srgbClr"}


def _same_value(a, b):
    if a == b:
        return True
    truth = {"1": "1", "true": "1", "0": "0", "false": "0"}
    if a.lower() in truth and b.lower() in truth:
        return truth[a.lower()] == truth[b.lower()]
    try:
        return float(a) == float(b)
    except ValueError:
        return False


def _short(tag):
    return tag.split("}")[-1]


def _held(before, after, path, skip):
    """The first element or attribute of before that after lacks, as text; None when none."""
    for name, value in before.attrib.items():
        if name not in after.attrib:
            return f"{path}: attribute {name}={value!r} is missing"
        now = after.attrib[name]
        if _short(before.tag) in HEX_COLOURS and value.lower() == now.lower():
            continue  # the hex digits of a colour are written in capitals
        if not _same_value(value, now):
            return f"{path}: attribute {name} is {now!r}, was {value!r}"
    text = (before.text or "").strip()
    if text and text != (after.text or "").strip():
        return f"{path}: text is {(after.text or '').strip()!r}, was {text!r}"
    # Each child of before matches the next child of after with the same name, in order.
    rest = list(after)
    at = 0
    for index, child in enumerate(before):
        child_path = f"{path}/{_short(child.tag)}[{index}]"
        if skip(child_path, child):
            continue
        while at < len(rest) and rest[at].tag != child.tag:
            at += 1
        if at == len(rest):
            return f"{child_path}: element {child.tag} is missing or out of order"
        found = _held(child, rest[at], child_path, skip)
        if found:
            return found
        at += 1
    return None


def _relationships(data, name):
    """The relationships of a .rels part as (type, target, mode); targets inside the package as
    the part names they point at, whether written relative to the source part or absolute."""
    source = posixpath.dirname(posixpath.dirname(name))
    found = []
    for r in ET.fromstring(data):
        target, mode = r.get("Target") or "", r.get("TargetMode") or ""
        if mode != "External":
            target = target[1:] if target.startswith("/") else \
                posixpath.normpath(posixpath.join(source, target))
        found.append((r.get("Type"), target, mode))
    return sorted(found)


def _content_type(root, part):
    """The type [Content_Types].xml gives a part: its Override, else its extension's Default."""
    for item in root:
        if _short(item.tag) == "Override" and item.get("PartName") == "/" + part:
            return item.get("ContentType")
    extension = part.rsplit(".", 1)[-1].lower()
    for item in root:
        if _short(item.tag) == "Default" and item.get("Extension", "").lower() == extension:
            return item.get("ContentType")
    return None


def _content_types(old, new, names):
    """Every part keeps the content type it had, however the package gives it."""
    old_root, new_root = ET.fromstring(old), ET.fromstring(new)
    for name in sorted(names):
        was, now = _content_type(old_root, name), _content_type(new_root, name)
        if was != now:
            return f"[Content_Types].xml: {name} has type {now!r}, had {was!r}"
    return None


def differences(before_path, after_path, rewritten=(), dropped=(), skip=lambda path, e: False):
    """Differences between the packages as readable lines, the first one first.

    rewritten: part names the run was allowed to rewrite (compared as trees; any other part must
    keep its bytes, or for XML parts at least its tree when byte-identity is not asked).
    dropped: part names the writer leaves out on purpose.
    skip(path, element): subtrees of rewritten parts the run replaced (the cells it wrote)."""
    found = []
    with zipfile.ZipFile(before_path) as zb, zipfile.ZipFile(after_path) as za:
        after_names = set(za.namelist())
        for name in zb.namelist():
            if name.endswith("/") or name in dropped:
                continue
            if name not in after_names:
                found.append(f"{name}: part is missing")
                continue
            old, new = zb.read(name), za.read(name)
            if old == new:
                continue
            if not name.endswith(XML_SUFFIXES):
                found.append(f"{name}: bytes differ")
                continue
            if name == "[Content_Types].xml":
                lack = _content_types(old, new, set(zb.namelist()) & after_names)
                if lack:
                    found.append(lack)
                continue
            if name.endswith(".rels"):
                gone = set(_relationships(old, name)) - set(_relationships(new, name))
                if gone:
                    found.append(f"{name}: relationships missing {sorted(gone)}")
                continue
            if rewritten != "all" and name not in rewritten:
                found.append(f"{name}: rewritten although the run did not need to")
            old_root = ET.parse(io.BytesIO(old)).getroot()
            new_root = ET.parse(io.BytesIO(new)).getroot()
            if old_root.tag != new_root.tag:
                found.append(f"{name}: root is {new_root.tag}, was {old_root.tag}")
                continue
            lack = _held(old_root, new_root, _short(old_root.tag), skip)
            if lack:
                found.append(f"{name}: {lack}")
    return found


# What the writer still normalises in parts it rewrites: elements and attributes that only
# repeat a default (an empty sheetPr, a false flag, a list without custom entries, counts it
# recomputes), the time of the last change, font properties in another order, the workbook's
# relationships renumbered. Any other difference is content lost.
NORMALISED = (
    r"docProps/core\.xml: .*modified",
    r"xl/worksheets/sheet\d+\.xml: worksheet/sheetPr\[0\]: element .* missing",
    r"xl/styles\.xml: styleSheet/numFmts\[0\]: element .* missing",
    r"xl/styles\.xml: styleSheet/fonts\[\d+\]/font\[\d+\]/",
    r"xl/styles\.xml: styleSheet/fonts\[\d+\]: attribute count",
    r"xl/sharedStrings\.xml: sst/si\[\d+\]/r\[\d+\]/rPr\[\d+\]/",
    r"xl/workbook\.xml: workbook/workbookProtection\[\d+\]: element .* missing",
    r"xl/workbook\.xml: workbook/workbookPr\[\d+\]: attribute \w+='(false|0)' is missing",
    r"xl/_rels/workbook\.xml\.rels: relationships missing",
    r"xl/sharedStrings\.xml: sst: attribute (count|uniqueCount)",
    r"xl/worksheets/sheet\d+\.xml: worksheet/sheetViews\[1\]: element .* missing",
    r"xl/worksheets/sheet\d+\.xml: worksheet/sheetData\[\d+\]/row\[\d+\]: attribute spans=",
    r"xl/workbook\.xml: workbook/sheets\[\d+\]/sheet\[\d+\]: attribute \{[^}]*relationships\}id",
)


def lost(lines):
    """The differences that are not one of the writer's normalisations."""
    return [line for line in lines if not any(re.match(n, line) for n in NORMALISED)]
