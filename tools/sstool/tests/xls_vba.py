"""The VBA project storage of .xls workbooks through sstool xls vba / roundtrip / export: a
"_VBA_PROJECT_CUR" built by xls_vba_project (an MS-OVBA compressor of its own, a form's
sub-storage, a module stored under another stream name, one whose stream is missing) inside
workbooks of xlwt and LibreOffice, written by libgsf. olefile compares the written storage with
the input's byte for byte, with the keep-macros switch off and on; xls vba gives the modules'
attribute and source lines. Damaged dir streams and containers keep the storage as it was and
the workbook readable."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import olefile
import openpyxl
import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xls_crypt  # noqa: E402
import xls_read  # noqa: E402  (the fixtures of the reading checks)
import xls_vba_project as project  # noqa: E402
import xlsx_direct  # noqa: E402  (peak memory of a run)

SSTOOL = sys.argv[1]
TIME_LIMIT = 240
STORAGE = "_VBA_PROJECT_CUR"


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr[-2000:])
    return result


def storage(path):
    """Every element below _VBA_PROJECT_CUR: {path: bytes, or None for a storage}."""
    ole = olefile.OleFileIO(path)
    out = {}
    for entry in ole.listdir(streams=True, storages=True):
        if entry[0] != STORAGE:
            continue
        name = "/".join(entry)
        out[name] = None if ole.get_type(entry) == olefile.STGTY_STORAGE else \
            ole.openstream(entry).read()
    ole.close()
    return out


def values(path):
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    return [(s.name, [s.row_values(r) for r in range(s.nrows)]) for s in book.sheets()]


def with_project(source, target, tree=None):
    whole = xls_crypt.tree_of(source)
    whole[STORAGE] = tree if tree is not None else project.project_tree()
    xls_crypt.write_compound(target, whole)
    return target


def sources(folder):
    xlwt_path = os.path.join(folder, "xlwt.xls")
    xls_read.xlwt_workbook(xlwt_path)
    book = openpyxl.Workbook()
    book.active.title = "Calc"
    for row in range(1, 40):
        book.active.append([row, f"t{row}"])
    xlsx = os.path.join(folder, "lo.xlsx")
    book.save(xlsx)
    out = tempfile.mkdtemp(dir=folder)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder +
                    "/lo-profile", "--convert-to", "xls", "--outdir", out, xlsx],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    return [("xlwt", xlwt_path), ("libreoffice", os.path.join(out, "lo.xls"))]


def check_kept_and_decoded(folder, label, plain):
    path = with_project(plain, os.path.join(folder, label + "-macros.xls"))
    kept = storage(path)
    assert len([k for k, v in kept.items() if v is not None]) == 13, sorted(kept)
    assert json.loads(run("xls", "vba", path).stdout) == project.expected_json(), label

    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("K,V\nk0,1\nk1,2\n")
    outputs = []
    for switch in ([], ["--keep-macros"]):
        out = os.path.join(folder, f"{label}-rt{len(switch)}.xls")
        run("xls", "roundtrip", *switch, path, out)
        outputs.append(out)
        export = os.path.join(folder, f"{label}-export{len(switch)}.xls")
        shutil.copy(path, export)
        for mode in ("replace", "append"):
            run("xls", "export", "--file", export, "--sheet", "Data", "--mode", mode, "--csv",
                rows, *switch)
        outputs.append(export)
    for out in outputs:
        assert storage(out) == kept, (label, out)
        assert json.loads(run("xls", "vba", out).stdout) == project.expected_json(), out
    assert values(outputs[0]) == values(plain), label
    assert dict(values(outputs[1]))["Data"] == [["K", "V"]] + [["k0", "1"], ["k1", "2"]] * 2, \
        label


def check_damaged(folder, plain):
    """The storage goes back as it was, the modules are not shown, the workbook reads."""
    damaged_dir = bytearray(project.dir_stream(project.default_modules()))
    cases = {
        "token before chunk": dict(dir_bytes=bytes.fromhex("0103B0010000")),
        "chunk cut off": dict(dir_bytes=project.compress(bytes(damaged_dir))[:-40]),
        "record size": dict(dir_bytes=project.compress(
            project.record(0x0003, b"\xe4\x04") + project.record(0x0004, b"", 0xFFFFFF00))),
        "no terminator": dict(dir_bytes=project.compress(bytes(damaged_dir[:-6]))),
    }
    for label, options in cases.items():
        tree = project.project_tree(**options)
        path = with_project(plain, os.path.join(folder, "damaged.xls"), tree)
        kept = storage(path)
        result = run("xls", "vba", path)
        assert json.loads(result.stdout) == [] and result.stderr, (label, result.stderr)
        out = path + ".rt.xls"
        run("xls", "roundtrip", "--keep-macros", path, out)
        assert storage(out) == kept, label
        assert values(out) == values(plain), label
    # A module source whose container is damaged: the same.
    tree = project.project_tree()
    tree["VBA"]["Module1"] = tree["VBA"]["Module1"][:123] + bytes.fromhex("0103B0010000")
    path = with_project(plain, os.path.join(folder, "damaged-module.xls"), tree)
    assert json.loads(run("xls", "vba", path).stdout) == []
    run("xls", "roundtrip", "--keep-macros", path, path + ".rt.xls")
    assert storage(path + ".rt.xls") == storage(path)


def check_one_budget_for_the_project(folder, plain):
    """64 modules naming one stream of 96 KB that inflates to 64 MB of line feeds: each module
    was decoded anew, 1.5 GB and more (sstool xls vba, roundtrip --keep-macros). Past the
    project's budget the project is kept undecoded, as a damaged one is."""
    modules = [(f"M{index}", 0x21, "Bomb", "") for index in range(64)]
    tree = project.project_tree()
    chunk = b"\x03\xb0\x02\n\xfc\x0f"  # a line feed, copied 4,095 times
    tree["VBA"] = {"dir": project.compress(project.dir_stream(modules)),
                   "_VBA_PROJECT": tree["VBA"]["_VBA_PROJECT"],
                   "Bomb": bytes(123) + b"\x01" + chunk * 16384}
    path = with_project(plain, os.path.join(folder, "bomb.xls"), tree)
    assert os.path.getsize(path) < 200_000
    kept = storage(path)
    result = run("xls", "vba", path)
    assert json.loads(result.stdout) == [], result.stdout
    assert result.stderr == b"VBA project decompresses to more than 16777216 bytes\n", result.stderr
    copy = path + ".rt.xls"
    # The instrumented build's own overhead included; the fault took gigabytes.
    for args in (["xls", "vba", path], ["xls", "roundtrip", "--keep-macros", path, copy]):
        peak = xlsx_direct.peak_kb(*args)
        assert peak < 400 * 1024, (args, peak)
    assert storage(copy) == kept
    assert values(copy) == values(plain)


def check_no_project(folder, plain):
    out = os.path.join(folder, "none.xls")
    run("xls", "roundtrip", "--keep-macros", plain, out)
    assert storage(out) == {}
    assert json.loads(run("xls", "vba", out).stdout) == []


def main():
    folder = tempfile.mkdtemp(prefix="brannoch-xls-vba-")
    try:
        made = sources(folder)
        for label, plain in made:
            check_kept_and_decoded(folder, label, plain)
        check_damaged(folder, made[0][1])
        check_one_budget_for_the_project(folder, made[0][1])
        check_no_project(folder, made[0][1])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
