"""Encrypted .xls workbooks (RC4 under the published default password) through sstool xls
sheets / dump / roundtrip / export: fixtures from xlwt and LibreOffice encrypted here by
xls_crypt (checked once against msoffcrypto-tool), with and without INTERFACEHDR after
FILEPASS. What sstool writes is decrypted by msoffcrypto-tool and read by xlrd, and opened by
LibreOffice and gnumeric without a password. Other passwords open when the password event gives
them (sstool xls roundtrip --password); without it, and for other kinds of encryption, they end
in their numbered errors and leave the target as it was."""
import csv
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import msoffcrypto
import openpyxl
import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xls_crypt  # noqa: E402
import xls_read  # noqa: E402  (the fixtures of the reading checks)

SSTOOL = sys.argv[1]
TIME_LIMIT = 240
PASSWORD_MISSING = ('E1003: File is encrypted, password missing. If you think the file is '
                    'unencrypted, try "VelvetSweatshop"')
UNKNOWN_KIND = "E1002: Unknown type of encryption"


def run(*args, expect=0):
    result = subprocess.run([SSTOOL, *args], capture_output=True, timeout=TIME_LIMIT)
    assert result.returncode == expect, (args, result.returncode, result.stdout[-2000:],
                                         result.stderr[-2000:])
    return result


def values(path):
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    return [(s.name, [s.row_values(r) for r in range(s.nrows)]) for s in book.sheets()]


def decrypted(path, password=xls_crypt.DEFAULT_PASSWORD):
    out = io.BytesIO()
    with open(path, "rb") as source:
        office = msoffcrypto.OfficeFile(source)
        office.load_key(password=password)
        office.decrypt(out)
    target = path + ".decrypted.xls"
    with open(target, "wb") as f:
        f.write(out.getvalue())
    return target


def stream_records(path):
    data = xls_crypt.tree_of(path)["Workbook"]
    out, pos = [], 0
    while pos + 4 <= len(data):
        record_id, length = struct.unpack_from("<HH", data, pos)
        out.append(record_id)
        pos += 4 + length
    return out


def lo_csv(folder, source):
    out = tempfile.mkdtemp(dir=folder)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder +
                    "/lo-profile", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                    "--outdir", out, source], check=True, capture_output=True, timeout=TIME_LIMIT)
    name = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + ".csv")
    with open(name, encoding="utf-8") as f:
        return list(csv.reader(f))


def gnumeric_csv(source):
    target = source + ".gnumeric.csv"
    subprocess.run(["ssconvert", source, target], check=True, capture_output=True,
                   timeout=TIME_LIMIT)
    with open(target, encoding="utf-8") as f:
        return list(csv.reader(f))


def sources(folder):
    """(label, plain workbook) of xlwt and LibreOffice; both have records across 1,024."""
    xlwt_path = os.path.join(folder, "xlwt.xls")
    xls_read.xlwt_workbook(xlwt_path)
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Calc"
    for row in range(1, 200):
        sheet.append([row, row * 0.25, f"text {row} \u00e9", f"=A{row}*2"])
    book.create_sheet("Other")["B2"] = "x" * 3000
    xlsx = os.path.join(folder, "lo.xlsx")
    book.save(xlsx)
    out = tempfile.mkdtemp(dir=folder)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + folder +
                    "/lo-profile", "--convert-to", "xls", "--outdir", out, xlsx],
                   check=True, capture_output=True, timeout=TIME_LIMIT)
    return [("xlwt", xlwt_path), ("libreoffice", os.path.join(out, "lo.xls"))]


def check_reading_and_writing_back(folder, label, source):
    for drop in (False, True):
        name = f"{label}-{'nohdr' if drop else 'hdr'}"
        encrypted = xls_crypt.encrypt_file(source, os.path.join(folder, name + ".xls"),
                                           drop_interface=drop)
        # The fixture is right: an independent decrypter gives the workbook back.
        assert values(decrypted(encrypted)) == values(source), name
        assert run("xls", "dump", encrypted).stdout == run("xls", "dump", source).stdout, name
        assert run("xls", "sheets", encrypted).stdout == run("xls", "sheets", source).stdout

        out = os.path.join(folder, name + ".rt.xls")
        run("xls", "roundtrip", encrypted, out)
        ids = stream_records(out)
        assert ids[:2] == [0x0809, 0x002F] and ids.count(0x002F) == 1, (name, ids[:4])
        # INTERFACEHDR stays plain and keeps its code page.
        if not drop:
            interface = [data for record_id, data in
                         xls_crypt.records(xls_crypt.tree_of(out)["Workbook"])
                         if record_id == 0x00E1]
            source_interface = [data for record_id, data in
                                xls_crypt.records(xls_crypt.tree_of(source)["Workbook"])
                                if record_id == 0x00E1]
            assert interface == source_interface and len(interface) == 1, (name, interface)
        assert values(decrypted(out)) == values(source), name
        # The other programs open it without being given a password.
        assert lo_csv(folder, out) == lo_csv(folder, source), name
        assert gnumeric_csv(out) == gnumeric_csv(source), name


def check_export_modes(folder, label, source):
    rows = os.path.join(folder, "rows.csv")
    with open(rows, "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["K", "V"])
        for row in range(5):
            writer.writerow([f"k{row}", row + 0.5])
    target = xls_crypt.encrypt_file(source, os.path.join(folder, label + "-export.xls"))
    run("xls", "export", "--file", target, "--sheet", "Data", "--mode", "replace", "--csv", rows,
        "--numeric", "2")
    run("xls", "export", "--file", target, "--sheet", "Data", "--mode", "append", "--csv", rows,
        "--numeric", "2")
    assert stream_records(target)[:2] == [0x0809, 0x002F], label
    after = dict(values(decrypted(target)))
    assert [(n, r) for n, r in after.items() if n != "Data"] == values(source), label
    assert after["Data"] == [["K", "V"]] + [[f"k{r}", r + 0.5] for r in range(5)] * 2, label


def check_refused(folder, source):
    """Another password, XOR obfuscation and CryptoAPI RC4: the numbered error, and an export
    into such a file leaves it as it was."""
    rows = os.path.join(folder, "one.csv")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("K\nk\n")
    cases = [("other", dict(password="secret"), PASSWORD_MISSING),
             ("xor", dict(kind="xor"), UNKNOWN_KIND),
             ("cryptoapi", dict(kind="cryptoapi"), UNKNOWN_KIND)]
    for label, options, message in cases:
        path = xls_crypt.encrypt_file(source, os.path.join(folder, label + ".xls"), **options)
        if label == "other":
            assert values(decrypted(path, "secret")) == values(source)
        for command in (("sheets", path), ("dump", path), ("roundtrip", path, path + ".out")):
            stderr = run("xls", *command, expect=2).stderr.decode()
            assert message in stderr, (label, command, stderr)
        assert not os.path.exists(path + ".out"), label
        before = open(path, "rb").read()
        stderr = run("xls", "export", "--file", path, "--sheet", "Data", "--mode", "replace",
                     "--csv", rows, expect=2).stderr.decode()
        assert message in stderr, (label, stderr)
        assert open(path, "rb").read() == before, label


def check_password_event(folder, source):
    """A password given through the workbook's password event opens a file encrypted with
    another password; the workbook goes back encrypted with it. An empty or wrong answer ends
    in its numbered error and writes nothing."""
    path = xls_crypt.encrypt_file(source, os.path.join(folder, "secret.xls"), password="secret")
    out = os.path.join(folder, "secret-out.xls")
    run("xls", "roundtrip", "--password", "secret", path, out)
    assert stream_records(out)[:2] == [0x0809, 0x002F]
    assert values(decrypted(out, "secret")) == values(source)
    for answer, message in (("", PASSWORD_MISSING),
                            ("wrong", "E1004: File is encrypted, password is wrong.")):
        target = os.path.join(folder, "refused-%s.xls" % (answer or "empty"))
        stderr = run("xls", "roundtrip", "--password", answer, path, target,
                     expect=2).stderr.decode()
        assert message in stderr, (answer, stderr)
        assert not os.path.exists(target), answer
    # The event is asked only when the published default password does not open the file.
    plain = xls_crypt.encrypt_file(source, os.path.join(folder, "default.xls"))
    run("xls", "roundtrip", "--password", "wrong", plain, out)
    assert values(decrypted(out)) == values(source)


def main():
    folder = tempfile.mkdtemp(prefix="brannoch-xls-encrypted-")
    try:
        made = sources(folder)
        for label, source in made:
            check_reading_and_writing_back(folder, label, source)
            check_export_modes(folder, label, source)
        check_refused(folder, made[0][1])
        check_password_event(folder, made[0][1])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
