"""Checks the element-class generator on small descriptions: description errors stop it with
FILE:LINE (the member's own line in the compact form, the file at fault in a unit of several
files), names whose byte sums collide are told apart by comparing the names, a unit of several
files gives one source per file, the same every time."""
import os
import subprocess
import sys
import tempfile

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "generate.py")

HEAD = """[unit]
namespace = "test::unit"
"""


def generate(folder, text):
    path = os.path.join(folder, "xpgTest.toml")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    out = os.path.join(folder, "out")
    result = subprocess.run([sys.executable, GENERATOR, path, "--out", out, "--test-out", out],
                            capture_output=True, text=True)
    return path, out, result


def check_errors(folder):
    cases = [
        # (description body, line of the table at fault, text in the message)
        ('[[class]]\nname = "CT_A"\n[[class.attr]]\nxml = "a"\ntype = "integer"\n', 3,
         "unknown type 'integer'"),
        ('[[class]]\nname = "CT_A"\n[[class.child]]\nxml = "b"\ntype = "CT_Missing"\n', 3,
         "unknown type 'CT_Missing'"),
        ('[[class]]\nname = "CT_A"\n[[class.attr]]\nxml = "a"\ntype = "string"\n'
         '[[class.attr]]\nxml = "a"\ntype = "string"\n', 6, "attribute 'a' twice"),
        ('[[enum]]\nname = "ST_X"\nvalues = ["a", "b"]\n[[enum]]\nname = "ST_XY"\nprefix = "stx"\n'
         'values = ["A"]\n', 4, "enum key 'stxA' also in ST_X"),
        ('[[class]]\nname = "CT_A"\nspeed = 1\n', 1, "unknown key 'speed' in class"),
        ('[[class]]\nname = "CT_A"\n[[class.child]]\nxml = "b"\ntype = "CT_B"\n'
         '[[class]]\nname = "CT_B"\n[[class.child]]\nxml = "a"\ntype = "CT_A"\n', 1,
         "cycle"),
        ('[[class]]\nname = "CT_A"\n[[class.attr]]\nxml = "a"\ntype = "enum:ST_None"\n', 3,
         "unknown enum 'ST_None'"),
        # The compact form: the member's own line, also past a multi-line array and its comments.
        ('[[class]]\nname = "CT_A"\nattr = [\n  {xml = "a", type = "string"},  # {not one}\n'
         '  {xml = "b", type = "integer"},\n]\n', 5, "unknown type 'integer'"),
        ('[[class]]\nname = "CT_A"\n[[class]]\nname = "CT_B"\nchild = [{xml = "a", type = "CT_A"}, '
         '{xml = "b", type = "CT_C"}]\n', 5, "unknown type 'CT_C'"),
        # The hash oracle names both hashes.
        ('[[class]]\nname = "CT_A"\nattr = [{xml = "count", type = "int", hash = 554}]\n', 3,
         "hash of 'count' is 553, the description says 554"),
        ('[[class]]\nname = "CT_A"\nchild = [{xml = "a:xfrm", type = "CT_A", hash = 600, '
         'hash_b = 1}]\n', 3, "hash_b of 'a:xfrm' is"),
        ('[root]\nmember = [{xml = "sst", type = "CT_A", hash = 347}]\n[[class]]\nname = "CT_A"\n'
         '[document]\nname = "TXPGDocA"\n', 2, "hash of 'sst' is 346"),
        ('[[class]]\nname = "CT_A"\nchild = [{xml = "c", type = "CT_A", occurs = "stream", '
         'doc_events = "Col"}]\n', 3, "doc_events needs a [document]"),
        ('[[class]]\nname = "CT_A"\nchild = [{occurs = "hook"}]\n', 3, "a hook child names"),
        ('[[class]]\nname = "CT_A"\nattr = [{xml = "s", type = "list:uint", initial = ["1"]}]\n', 3,
         "a list's initial is a list of strings"),
        ('[[class]]\nname = "CT_A"\nhook_write_elements = "W"\nreplace_write_elements = "R"\n', 1,
         "exclude each other"),
        ('[[class]]\nname = "CT_A"\nchild = [{xml = "l", type = "CT_A", occurs = "list", '
         'outer_events = true}]\n', 3, "outer_events is for single children"),
        ('[[class]]\nname = "CT_A"\nchild = [{xml = "t", type = "string", occurs = "text", '
         'write = "never"}]\n', 3, "unknown write rule 'never'"),
        ('[[class]]\nname = "Group_A"\n[[class]]\nname = "CT_B"\nchild = [{xml = "g", '
         'type = "Group_A"}]\n', 5, "is a group, use occurs=group"),
        ('[[class]]\nname = "CT_A"\nclear = true\nforeign = true\nhook_clear = "C"\n', 1,
         "foreign excludes hook_clear"),
        ('[[class]]\nname = "CT_A"\nattr = [{xml = "n", type = "int", keep_empty = true}]\n', 3,
         "keep_empty is for string attributes"),
    ]
    for body, line, text in cases:
        path, _, result = generate(folder, HEAD + body)
        assert result.returncode == 1, (body, result.stdout, result.stderr)
        expected = f"{path}:{line + 2}: "
        assert result.stderr.startswith(expected) and text in result.stderr, \
            (body, expected, text, result.stderr)


def check_collisions(folder):
    # "ab" and "ba" have the same byte sum: one case, two name compares.
    body = ('[[class]]\nname = "CT_Leaf"\n[[class.attr]]\nxml = "ab"\ntype = "string"\n'
            '[[class.attr]]\nxml = "ba"\ntype = "int"\n'
            '[[class]]\nname = "CT_A"\n[[class.child]]\nxml = "ab"\ntype = "CT_Leaf"\n'
            '[[class.child]]\nxml = "ba"\ntype = "CT_Leaf"\noccurs = "list"\n')
    _, out, result = generate(folder, HEAD + body)
    assert result.returncode == 0, result.stderr
    with open(os.path.join(out, "xpgTest.cpp"), encoding="utf-8") as handle:
        source = handle.read()
    element_case = source[source.index("case 195:  // ab, ba"):]
    assert element_case.index('name == "ab"') < element_case.index('name == "ba"'), source
    assert source.count("case 195:") == 2, source  # one switch for elements, one for attributes
    with open(os.path.join(out, "xpgTestRoundTripTest.cpp"), encoding="utf-8") as handle:
        test = handle.read()
    assert "TEST(xpgTestRoundTrip, CT_Leaf)" in test and "e.SetBa(7);" in test, test


def run(paths, out):
    return subprocess.run([sys.executable, GENERATOR, *paths, "--out", out, "--test-out", out,
                           "--depfile", os.path.join(out, "unit.d")],
                          capture_output=True, text=True)


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    return path


def check_unit_files(folder):
    """A unit in three files: types resolve across them, one .cpp each, the same every time;
    an error names the file and line at fault; the depfile lists imported units."""
    base = os.path.join(folder, "multi")
    os.makedirs(base)
    imported = write(base, "xpgOther.toml", '[unit]\nnamespace = "test::other"\n'
                     '[[enum]]\nname = "ST_Mode"\nvalues = ["on", "off"]\n'
                     '[[class]]\nname = "CT_Leaf"\nattr = [{xml = "v", type = "enum:ST_Mode"}]\n')
    main = write(base, "xpgMain.toml", HEAD + 'class_units = ["xpgOther.toml"]\n'
                 '[document]\nname = "TXPGDocMain"\nroot_class = true\n')
    fonts = write(base, "xpgMain.Fonts.toml", '[[class]]\nname = "CT_Font"\n'
                  'child = [{xml = "leaf", type = "CT_Leaf"}, {xml = "fill", type = "CT_Fill"}]\n'
                  '[root]\nmember = [{xml = "font", type = "CT_Font"}]\n')
    fills = write(base, "xpgMain.Fills.toml", '[[class]]\nname = "CT_Fill"\n'
                  'attr = [{xml = "rgb", type = "hex", initial = -1, hash = 315}]\n')
    out = os.path.join(base, "out")
    result = run([main, fills, fonts], out)
    assert result.returncode == 0, result.stderr
    assert sorted(os.listdir(out)) == sorted(["unit.d", "xpgMain.h", "xpgMainRoundTripTest.cpp",
                                              "xpgMain.cpp", "xpgMain_Fills.cpp",
                                              "xpgMain_Fonts.cpp"]), os.listdir(out)
    texts = {}
    for name in os.listdir(out):
        with open(os.path.join(out, name), encoding="utf-8") as handle:
            texts[name] = handle.read()
    assert "TCT_Font::TCT_Font" in texts["xpgMain_Fonts.cpp"]
    assert "TCT_Fill::TCT_Fill" in texts["xpgMain_Fills.cpp"]
    assert "TCT_Font::TCT_Font" not in texts["xpgMain.cpp"] and "T__ROOT__::T__ROOT__" in texts["xpgMain.cpp"]
    assert "std::unique_ptr<test::other::TCT_Leaf> FLeaf;" in texts["xpgMain.h"]
    assert "xpgOther.h\"" in texts["xpgMain.h"]
    assert imported in texts["unit.d"] and fonts in texts["unit.d"]
    again = os.path.join(base, "again")
    assert run([main, fonts, fills], again).returncode == 0
    for name in texts:
        if name == "unit.d":
            continue
        with open(os.path.join(again, name), encoding="utf-8") as handle:
            assert handle.read() == texts[name], name  # whatever the order given

    # The error names the file at fault, at the member's own line.
    bad = write(base, "xpgMain.Bad.toml", '[[class]]\nname = "CT_Bad"\nchild = [\n'
                '  {xml = "x", type = "CT_Missing"},\n]\n')
    result = run([main, fills, fonts, bad], out)
    assert result.returncode == 1 and result.stderr.startswith(f"{bad}:4: "), result.stderr
    os.remove(bad)
    # One [unit] per unit; [document] only beside it.
    second = write(base, "xpgMain.Second.toml", '[unit]\nnamespace = "x"\n')
    result = run([main, second], out)
    assert result.returncode == 1 and result.stderr.startswith(f"{second}:1: ") and \
        "exactly one file with [unit]" in result.stderr, result.stderr
    os.remove(second)
    stray = write(base, "xpgMain.Stray.toml", '[document]\nname = "TXPGDocStray"\n')
    result = run([main, stray], out)
    assert result.returncode == 1 and result.stderr.startswith(f"{stray}:1: "), result.stderr


def check_document_base(folder):
    """A document derives from the base its description names (a DrawingML document carries
    the image store), else from TXPGDocBase; a base that is no class name stops the build."""
    for base, expected in (('base = "drawingml::TXPGDrawingDocBase"\n', "drawingml::TXPGDrawingDocBase"),
                           ("", "ssruntime::TXPGDocBase")):
        path, out, result = generate(folder, HEAD + '[document]\nname = "TXPGDocA"\n' + base +
                                     '[[class]]\nname = "CT_A"\n'
                                     '[root]\nmember = [{xml = "a", type = "CT_A"}]\n')
        assert result.returncode == 0, result.stderr
        with open(os.path.join(out, "xpgTest.h"), encoding="utf-8") as handle:
            assert f"class TXPGDocA : public {expected} {{" in handle.read(), expected
    path, out, result = generate(folder, HEAD + '[document]\nname = "TXPGDocA"\nbase = "no base"\n')
    assert result.returncode == 1 and result.stderr.startswith(f"{path}:3: ") and \
        "document base 'no base'" in result.stderr, result.stderr


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_errors(folder)
        check_document_base(folder)
        check_collisions(folder)
        check_unit_files(folder)
    print("ok")


if __name__ == "__main__":
    main()
