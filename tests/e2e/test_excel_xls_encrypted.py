"""End-to-end Excel sessions into encrypted .xls workbooks (`brannoch session=...` against the
test database): workbooks of xlwt and LibreOffice encrypted with the published default
password are replaced and appended to, and stay encrypted with it: msoffcrypto-tool decrypts
them and xlrd finds the other sheets kept; gnumeric opens them without a password. Another
password and XOR obfuscation fail the item with their numbered errors and leave the workbook
as it was."""
import os
import struct
import subprocess
import sys
import unittest

import msoffcrypto
import xlrd

from test_excel_export import NAMES, SCHEMA, ExcelTableCase, psql
from test_excel_xls_export import made_elsewhere, sheets_of

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import xls_crypt  # noqa: E402


def decrypted(path):
    target = path + ".decrypted.xls"
    with open(path, "rb") as source, open(target, "wb") as f:
        office = msoffcrypto.OfficeFile(source)
        office.load_key(password=xls_crypt.DEFAULT_PASSWORD)
        office.decrypt(f)
    return target


def first_records(path):
    data = xls_crypt.tree_of(path)["Workbook"]
    return [struct.unpack_from("<H", data, 0)[0],
            struct.unpack_from("<H", data, 4 + struct.unpack_from("<H", data, 2)[0])[0]]


class EncryptedXlsSessions(ExcelTableCase):
    def test_replace_and_append_keep_the_encryption(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        made = made_elsewhere(self.dir)
        for maker in ("xlwt", "libreoffice"):
            kept = sheets_of(made[maker])["Keep"]
            dest = xls_crypt.encrypt_file(made[maker], os.path.join(self.dir, maker + "-e.xls"))
            self.run_excel(dest, ["SheetName=Data", "SaveType=Replace"])
            self.assertEqual(first_records(dest), [0x0809, 0x002F], maker)
            sheets = sheets_of(decrypted(dest))
            self.assertEqual(sheets["Keep"], kept, maker)
            self.assertEqual([r[0] for r in sheets["Data"]],
                             ["ID"] + [float(i).hex() for i in (1, 2, 4, 5)], maker)
            self.run_excel(dest, ["SheetName=Data", "SaveType=Append"])
            self.assertEqual(first_records(dest), [0x0809, 0x002F], maker)
            sheets = sheets_of(decrypted(dest))
            self.assertEqual(sheets["Keep"], kept, maker)
            self.assertEqual(sheets["Data"][0], NAMES, maker)
            self.assertEqual([r[0] for r in sheets["Data"][1:]],
                             [float(i).hex() for i in (1, 2, 4, 5) * 2], maker)
            with self.assertRaises(xlrd.XLRDError):  # really encrypted
                xlrd.open_workbook(dest)
            shown = os.path.join(self.dir, maker + ".csv")
            subprocess.run(["ssconvert", "--export-type=Gnumeric_stf:stf_csv", "-O", "sheet=Keep",
                            dest, shown], check=True, capture_output=True, timeout=240)
            with open(shown, encoding="utf-8") as f:
                self.assertIn("kept \u00e9", f.read(), maker)

    def test_other_passwords_and_kinds_fail_and_keep_the_workbook(self):
        made = made_elsewhere(self.dir)
        cases = [
            ("secret", dict(password="secret"),
             'E1003: File is encrypted, password missing. If you think the file is '
             'unencrypted, try "VelvetSweatshop"'),
            ("xor", dict(kind="xor"), "E1002: Unknown type of encryption"),
        ]
        for label, options, message in cases:
            dest = xls_crypt.encrypt_file(made["xlwt"], os.path.join(self.dir, label + ".xls"),
                                          **options)
            before = self.read_bytes(dest)
            for save in ("Replace", "Append"):
                stderr = self.run_excel(dest, ["SheetName=Data", f"SaveType={save}"], expect=1)
                # One line that names the workbook: the file is whole, no record is at fault.
                self.assertIn(f"{dest}: can not append to this workbook: {message}; the file was "
                              "left as it was", stderr.splitlines()[-1], (label, save))
                self.assertEqual(self.read_bytes(dest), before, (label, save))
            self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith("." + label)),
                             [], label)


if __name__ == "__main__":
    unittest.main()
