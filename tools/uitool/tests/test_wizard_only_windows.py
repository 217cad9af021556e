"""The wizard windows no command of the program opens, shown alone by uitool: the URL page
downloading from a local web server (a complete download compared with cmp, a missing file), the
summary page with its preview grid and the LOB options dialog."""
import functools
import http.server
import os
import subprocess
import threading
import unittest

from uitool_support import WindowCase


class WizardOnlyWindows(WindowCase):
    def serve(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return "http://127.0.0.1:%d/" % server.server_address[1]

    def test_classes_list_the_three_windows(self):
        listed = subprocess.run([self.uitool_path(), "classes"], capture_output=True, text=True,
                                env=self.env, check=True).stdout.splitlines()
        self.assertIn("TOpenUrlDlg Txt Csv Excel Xml Json", listed)
        self.assertIn("TPreviewSummaryDlg", listed)
        self.assertIn("TBlobUnloadOptionForm", listed)

    def test_url_page_downloads_and_reports_a_missing_file(self):
        served = self.path("served")
        os.makedirs(served)
        source = os.path.join(served, "orders.csv")
        with open(source, "wb") as handle:
            handle.write(b"".join(b"%d,row %d\r\n" % (n, n) for n in range(20000)))
        base = self.serve(served)
        result = self.uitool((
            'wait "Url"\n'
            'dump "Url" {empty}\n'
            'click "Url" btnNext\n'
            'set "Url" edtUrl {base}orders.csv?day=1\n'
            'click "Url" btnNext\n'
            'click "Url" btnSaveFile\n'
            # The transfer lets the script go on: the page is read once it has ended.
            'sleep 3000\n'
            'dump "Url" {done}\n'
            'shot "Url" {shot}\n'
            'set "Url" edtUrl {base}missing.xls\n'
            'click "Url" btnSaveFile\n'
            'sleep 3000\n'
            'dump "Url" {failed}\n'
            'set "Url" edtUrl {base}orders.csv\n'
            'click "Url" btnNext\n'
            'sleep 3000\n'
            'gone "Url"\n').format(base=base, empty=self.path("empty.json"),
                                   done=self.path("done.json"), failed=self.path("failed.json"),
                                   shot=self.shot("url_page_after_download")),
            "show", "TOpenUrlDlg", "Excel", timeout=60)
        # The message lines; the icon each box carries is not what this test reads.
        events = [event for event in self.events(result) if event[0] != "BOX"]
        empty = self.dump("empty.json")
        self.assertEqual(empty["title"], "Url")
        self.assertEqual(self.widget(empty, "wimg1")["steps"][0], ["Url", "Open Url", True])
        self.assertFalse(self.widget(empty, "btnStopSave")["enabled"])
        done = self.dump("done.json")
        target = self.widget(done, "edtSaveToFileName")["text"]
        # The save-to file is named after the URL with the source type's extension.
        self.assertTrue(target.startswith(self.home), target)
        self.assertTrue(target.endswith("/Brannoch/orders.xls"), target)
        self.assertEqual(events[1:3], [["MSG", "Please enter URL."],
                                       ["MSG", "File %s not exists." % target]])
        self.assertEqual(self.widget(done, "lblMessage")["text"], "Download Complete.")
        self.assertEqual(self.widget(done, "lblPercent")["text"], "100 %")
        bar = self.widget(done, "pgSaveFile")
        self.assertEqual(bar["value"], bar["maximum"])
        self.assertEqual(subprocess.run(["cmp", source, target]).returncode, 0)
        # A file the server does not have is said plainly, not reported as a fault.
        self.assertNotIn(["SHOW", "Error Message"], events)
        self.assertEqual([event[0] for event in events].count("MSG"), 3, events)
        failed = self.dump("failed.json")
        self.assertEqual(self.widget(failed, "lblMessage")["text"], "Download Failed.")
        self.assertTrue(self.widget(failed, "btnSaveFile")["enabled"])
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(target), "missing.xls")))

    def test_preview_summary_page_and_lob_dialog(self):
        self.uitool((
            'wait "Summary"\n'
            'dump "Summary" {preview}\n'
            'shot "Summary" {previewshot}\n'
            'key "Summary" Escape\n'
            'gone "Summary"\n').format(preview=self.path("preview.json"),
                                       previewshot=self.shot("preview_summary_window")),
            "show", "TPreviewSummaryDlg")
        preview = self.dump("preview.json")
        self.assertEqual(self.widget(preview, "Label2")["text"], "Preview")
        self.widget(preview, "grdPreview")
        self.assertEqual(self.widget(preview, "cbbConvertRows")["text"], "All")

        self.uitool((
            'wait "BLOB Unload Options"\n'
            'dump "BLOB Unload Options" {new}\n'
            'check "BLOB Unload Options" chkToSeparateFile 1\n'
            'dump "BLOB Unload Options" {separate}\n'
            'shot "BLOB Unload Options" {shot}\n'
            'click "BLOB Unload Options" btnOK\n'
            'gone "BLOB Unload Options"\n').format(new=self.path("new.json"),
                                                   separate=self.path("separate.json"),
                                                   shot=self.shot("lob_options_window")),
            "show", "TBlobUnloadOptionForm")
        new = self.dump("new.json")
        self.assertEqual(self.widget(new, "edtFileCount")["text"], "1000")
        self.assertEqual(self.widget(new, "edtBlobFolderRoot")["text"],
                         os.path.join(self.home, "Documents"))
        self.assertFalse(self.widget(new, "edtBlobFolderRoot")["enabled"])
        self.assertFalse(self.widget(new, "edtFileCount")["enabled"])
        self.assertEqual([self.widget(new, name)["checked"] for name in
                          ("chkExportBlob", "chkExportClob", "chkToSeparateFile")],
                         [False, True, False])
        separate = self.dump("separate.json")
        self.assertTrue(self.widget(separate, "edtBlobFolderRoot")["enabled"])
        self.assertTrue(self.widget(separate, "edtFileCount")["enabled"])


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


if __name__ == "__main__":
    unittest.main()
