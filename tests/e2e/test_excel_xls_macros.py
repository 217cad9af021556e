"""End-to-end Excel sessions into .xls workbooks that hold a VBA project (`brannoch
session=...` against the test database): "Replace" and append on workbooks of xlwt and
LibreOffice carrying a "_VBA_PROJECT_CUR" storage (modules, a form's sub-storage) leave that
storage byte for byte as it was, olefile compares; so does an encrypted one, which stays
encrypted."""
import os
import sys
import unittest

import olefile

from test_excel_export import SCHEMA, ExcelTableCase, psql
from test_excel_xls_export import made_elsewhere, sheets_of

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "sstool", "tests"))
import xls_crypt  # noqa: E402
import xls_vba_project  # noqa: E402

STORAGE = "_VBA_PROJECT_CUR"


def project_storage(path):
    ole = olefile.OleFileIO(path)
    out = {}
    for entry in ole.listdir(streams=True, storages=True):
        if entry[0] == STORAGE:
            out["/".join(entry)] = (None if ole.get_type(entry) == olefile.STGTY_STORAGE
                                    else ole.openstream(entry).read())
    ole.close()
    return out


class XlsMacroSessions(ExcelTableCase):
    def test_the_project_storage_goes_back_unchanged(self):
        psql(f'DELETE FROM "{SCHEMA}"."T" WHERE "ID" = 3')  # its text does not fit a cell
        made = made_elsewhere(self.dir)
        for maker in ("xlwt", "libreoffice", "encrypted"):
            source = made["xlwt" if maker == "encrypted" else maker]
            tree = xls_crypt.tree_of(source)
            tree[STORAGE] = xls_vba_project.project_tree()
            dest = os.path.join(self.dir, maker + "-macros.xls")
            xls_crypt.write_compound(dest, tree)
            if maker == "encrypted":
                xls_crypt.encrypt_file(dest, dest)
            kept = project_storage(dest)
            self.assertEqual(len(kept), 16, maker)
            for save in ("Replace", "Append"):
                self.run_excel(dest, ["SheetName=Data", f"SaveType={save}"])
                self.assertEqual(project_storage(dest), kept, (maker, save))
            if maker == "encrypted":
                self.assertEqual(xls_crypt.records(xls_crypt.tree_of(dest)["Workbook"])[1][0],
                                 0x002F)
            else:
                self.assertEqual(len(sheets_of(dest)["Data"]), 9, maker)


if __name__ == "__main__":
    unittest.main()
