"""Drives sstool's image-store and model commands: picture sizes against PIL's, warnings for
unknown and broken pictures; the built-in theme and a new workbook's core properties read by
ElementTree; the default paper size under locales built with localedef."""
import datetime
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image

SSTOOL = sys.argv[1]


def run(*args, expect=0, env=None):
    result = subprocess.run([SSTOOL, *args], capture_output=True, env=env)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result.stdout.decode("utf-8").splitlines(), result.stderr.decode("utf-8")


def check_image_add(folder):
    files = []
    for name, size, fmt, options in [
        ("wide.png", (70001, 2), "PNG", {}),
        ("tall.PNG", (3, 300), "PNG", {}),
        ("base.jpg", (123, 45), "JPEG", {}),
        ("prog.jpeg", (321, 54), "JPEG", {"progressive": True}),
        ("grey.jpg", (17, 71), "JPEG", {"optimize": True}),
    ]:
        path = os.path.join(folder, name)
        mode = "L" if name == "grey.jpg" else "RGB"
        Image.new(mode, size, 128).save(path, fmt, **options)
        files.append(path)
    gif = os.path.join(folder, "anim.gif")
    Image.new("RGB", (4, 4)).save(gif, "GIF")
    broken = os.path.join(folder, "broken.jpg")
    with open(files[2], "rb") as source:
        data = source.read()
    with open(broken, "wb") as target:
        target.write(data[:30])  # cut inside a segment

    lines, _ = run("image", "add", *files, gif, broken, files[0])
    expected = []
    for number, path in enumerate(files, start=1):
        with Image.open(path) as image:
            width, height = image.size
        extension = "png" if path.lower().endswith(".png") else "jpeg"
        expected.append(f"Image{number}.{extension}\t{width}\t{height}")
    expected.append(f'warning 3006: Unknown image type "{gif}"')
    expected.append("warning 3008: Image error")
    expected.append(expected[0])  # the same file again gives the first image
    assert lines == expected, lines


A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"


def check_theme():
    lines, _ = run("model", "theme")
    root = ET.fromstring("\n".join(lines[1:]))
    assert root.tag == A + "theme" and root.get("name") == "Office Theme"
    scheme = root.find(f"{A}themeElements/{A}clrScheme")
    colours = {}
    for entry in scheme:
        colour = entry[0]
        colours[entry.tag[len(A):]] = colour.get("lastClr") or colour.get("val")
    assert colours == {
        "dk1": "000000", "lt1": "FFFFFF", "dk2": "1F497D", "lt2": "EEECE1", "accent1": "4F81BD",
        "accent2": "C0504D", "accent3": "9BBB59", "accent4": "8064A2", "accent5": "4BACC6",
        "accent6": "F79646", "hlink": "0000FF", "folHlink": "800080"}, colours
    fonts = root.find(f"{A}themeElements/{A}fontScheme")
    assert fonts.find(f"{A}majorFont/{A}latin").get("typeface") == "Cambria"
    assert fonts.find(f"{A}minorFont/{A}latin").get("typeface") == "Calibri"
    for face in fonts.iter(A + "font"):
        assert face.get("typeface").strip("?"), face.attrib  # real faces, never runs of "?"
    fmt = root.find(f"{A}themeElements/{A}fmtScheme")
    for name in ("fillStyleLst", "lnStyleLst", "effectStyleLst", "bgFillStyleLst"):
        assert len(fmt.find(A + name)) >= 3, name


def check_core():
    before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    lines, _ = run("model", "core")
    after = datetime.datetime.now(datetime.timezone.utc)
    root = ET.fromstring("\n".join(lines))
    ns = {"cp": "http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
          "dc": "http://purl.org/dc/elements/1.1/", "dcterms": "http://purl.org/dc/terms/",
          "xsi": "http://www.w3.org/2001/XMLSchema-instance"}
    assert root.tag == "{%s}coreProperties" % ns["cp"]
    assert [child.tag.split("}")[1] for child in root] == [
        "creator", "lastModifiedBy", "created", "modified"]
    for name in ("created", "modified"):
        node = root.find("dcterms:" + name, ns)
        assert node.get("{%s}type" % ns["xsi"]) == "dcterms:W3CDTF"
        stamp = datetime.datetime.strptime(node.text, "%Y-%m-%dT%H:%M:%SZ").replace(
            tzinfo=datetime.timezone.utc)
        assert before <= stamp <= after, (node.text, before, after)


def check_quote():
    names = ["Sheet1", "2024", "B12", "a b", "it's", "Ärger"]
    lines, _ = run("model", "quote", *names)
    assert lines == ["Sheet1", "'2024'", "'B12'", "'a b'", "'it''s'", "'Ärger'"], lines


LOCALE_CATEGORIES = ["LC_IDENTIFICATION", "LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_NUMERIC",
                     "LC_MONETARY", "LC_MESSAGES", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                     "LC_MEASUREMENT"]


def build_locale(folder, name, height, width):
    source = os.path.join(folder, name + ".src")
    with open(source, "w") as out:
        for category in LOCALE_CATEGORIES:
            out.write(f'{category}\ncopy "en_US"\nEND {category}\n')
        out.write(f"LC_PAPER\nheight {height}\nwidth {width}\nEND LC_PAPER\n")
    subprocess.run(["localedef", "-c", "-i", source, "-f", "UTF-8",
                    os.path.join(folder, name + ".UTF-8")], check=True, capture_output=True)


def check_paper(folder):
    locales = os.path.join(folder, "locales")
    os.mkdir(locales)
    papers = [("xx_AFOUR", 297, 210, "9"), ("xx_LETTER", 279, 216, "1"),
              ("xx_LEGAL", 356, 216, "5"), ("xx_ATHREE", 420, 297, "8"),
              ("xx_BFIVE", 250, 176, "9")]
    # glibc keeps a copy of LOCPATH that newlocale never frees; the leak checker is told so.
    suppressions = os.path.join(folder, "lsan.supp")
    with open(suppressions, "w") as out:
        out.write("leak:__argz_add_sep\n")
    for name, height, width, expected in papers:
        build_locale(locales, name, height, width)
        env = dict(os.environ, LOCPATH=locales, LC_ALL=name + ".UTF-8",
                   LSAN_OPTIONS="suppressions=" + suppressions)
        lines, _ = run("model", "paper", env=env)
        assert lines == [expected], (name, lines)
    env = dict(os.environ, LC_ALL="C")
    assert run("model", "paper", env=env)[0] == ["9"]


def main():
    check_theme()
    check_core()
    check_quote()
    with tempfile.TemporaryDirectory() as folder:
        check_image_add(folder)
        check_paper(folder)
    print("ok")


if __name__ == "__main__":
    main()
