"""Checks the engine's XML writer and reader against independent readers.

Random documents with awkward values (markup characters, controls, line breaks, non-ASCII,
invalid bytes, long texts) are written through `sstool xml write`; every output must pass
`xmllint --noout` and Python's ElementTree, carry exactly the values it was given, and give the
same event stream from `sstool xml events` as from ElementTree, whatever the chunk size.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SSTOOL = sys.argv[1]
NOT_IN_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")

FRAGMENTS = ["plain", "a<b>&c", "\"quoted\" 'single'", "line\r\nbreak", "tab\there", "\x01\x08\x0b\x1f",
          "_x0041_", "caf\u00e9 \u20ac \U0001F600", " lead and trail ", "\uffff", "", "]]>", "&amp;"]
BAD_BYTES = [b"\xff", b"\x80"]


def random_value(rng):
    parts = [rng.choice(FRAGMENTS).encode() for _ in range(rng.randint(0, 4))]
    if rng.random() < 0.1:
        parts.append(rng.choice(BAD_BYTES))
    if rng.random() < 0.03:
        parts.append(b"L" * 40000)
    return b"".join(parts)


def expected_text(raw):
    # One U+FFFD per invalid byte, as the writer does; characters XML cannot carry in their
    # _xHHHH_ form, the only form they go out in. Everything else, a literal _xHHHH_ included,
    # passes as it is: the XML layer neither escapes nor decodes it.
    text = raw.decode("utf-8", errors="replace")
    return NOT_IN_XML.sub(lambda match: "_x%04X_" % ord(match.group(0)), text)


def escape_field(raw):
    out = []
    for byte in raw:
        if byte == 0x5C:
            out.append("\\\\")
        elif byte < 0x20 or byte >= 0x80:
            out.append("\\x%02X" % byte)
        else:
            out.append(chr(byte))
    return "".join(out)


def build(rng, depth, script, parent_expected):
    """Appends script lines for one element; returns its expected (name, attrs, text, children)."""
    name = rng.choice(["a", "row", "c", "v", "x:item", "t"])
    attrs = []
    for index in range(rng.randint(0, 3)):
        raw = random_value(rng)
        attr_name = "k%d" % index if rng.random() < 0.8 else "r:id%d" % index
        script.append("attr\t%s\t%s" % (attr_name, escape_field(raw)))
        attrs.append((attr_name, expected_text(raw)))
    kind = rng.random()
    if depth < 4 and kind < 0.4:
        script.append("begin\t" + name)
        children = []
        for _ in range(rng.randint(1, 4)):
            build(rng, depth + 1, script, children)
        script.append("end")
        node = (name, attrs, None, children)
    elif kind < 0.8:
        raw = random_value(rng)
        script.append("text\t%s\t%s" % (name, escape_field(raw)))
        node = (name, attrs, expected_text(raw), [])
    else:
        script.append("empty\t" + name)
        node = (name, attrs, None, [])
    parent_expected.append(node)
    return node


def esc(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def qualified(name):
    """ElementTree's {uri}local back to the prefix the document uses."""
    return name.replace("{urn:x}", "x:").replace("{urn:r}", "r:")


def et_events(element, out):
    fields = ["start", qualified(element.tag)]
    fields += ["%s=%s" % (esc(qualified(key)), esc(value)) for key, value in element.attrib.items()]
    text = element.text  # the writer's CR after a start tag reads as LF, as XML defines
    if text:
        fields.append("#text=" + esc(text))
    out.append("\t".join(fields))
    for child in element:
        et_events(child, out)
    out.append("end\t" + qualified(element.tag))


def compare(expected, element, path):
    name, attrs, text, children = expected
    where = path + "/" + name
    assert qualified(element.tag) == name, (where, element.tag)
    got_attrs = [(qualified(key), value) for key, value in element.attrib.items()]
    assert got_attrs == attrs, (where, got_attrs, attrs)
    if children:
        assert len(element) == len(children), where
        for child_expected, child in zip(children, element):
            compare(child_expected, child, where)
    else:
        assert (element.text or "") == (text or ""), (where, element.text, text)


def sstool(*args):
    result = subprocess.run([SSTOOL, *args], capture_output=True)
    if result.returncode != 0:
        raise AssertionError("sstool %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
    return result.stdout.decode()


def main():
    rng = random.Random(20240611)
    with tempfile.TemporaryDirectory() as folder:
        for number in range(40):
            script, top = [], []
            # Top-level elements would repeat the root; keep exactly one document element.
            script.append("attr\txmlns:x\turn:x")
            script.append("attr\txmlns:r\turn:r")
            script.append("begin\troot")
            for _ in range(rng.randint(1, 6)):
                build(rng, 1, script, top)
            script.append("end")
            script_path = os.path.join(folder, "doc%d.txt" % number)
            xml_path = os.path.join(folder, "doc%d.xml" % number)
            with open(script_path, "w", encoding="ascii") as handle:
                handle.write("\n".join(script) + "\n")
            sstool("xml", "write", script_path, xml_path)
            subprocess.run(["xmllint", "--noout", xml_path], check=True)
            root = ET.parse(xml_path).getroot()
            compare(("root", [], None, top), root, "")
            expected_events = []
            et_events(root, expected_events)
            # ElementTree keeps namespace declarations out of the attributes; the reader does not.
            expected_events[0] = "start\troot\txmlns:x=urn:x\txmlns:r=urn:r" + expected_events[0][len("start\troot"):]
            ours = sstool("xml", "events", xml_path).split("\n")[:-1]  # splitlines() would cut at \x0b
            assert ours[0] == "pi\txml", ours[0]
            assert ours[1:] == expected_events, next(
                (pair for pair in zip(ours[1:], expected_events) if pair[0] != pair[1]), "lengths differ")
            # Byte-by-byte reading is slow under the sanitizers: a few documents suffice for it.
            for chunk in (("1", "7", "4096") if number < 4 else ("13",)):
                assert sstool("xml", "chunk", chunk, xml_path).split("\n")[:-1] == ours, chunk
    print("xml interop: 40 documents agree")


if __name__ == "__main__":
    main()
