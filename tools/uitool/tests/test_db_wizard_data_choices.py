"""The wizard's choices about the data itself, driven through uitool against the test database:
the date format of each column (offered from a list, suggested from the sample rows), the
numeric flag, and the text page's line breaks and quotes. Each choice is followed into the saved
session and into what `brannoch session=...` writes; the files are read back with Python's csv
and json modules. Also the table source page: the tree's table preselected with its numbered
first rows, and a session's schema the server lacks."""
import configparser
import csv
import json
import os
import subprocess
import unittest

from uitool_support import BRANNOCH
from test_db_windows import DSN, DatabaseWindowCase
from test_db_wizard_runs import MAIN, open_wizard, start, table_to_target

# A date, the same date as text, a number and a text with a line break inside.
QUERY = ("select 7 as \"N\", date '2024-03-05' as \"D\", '2024-03-05' as \"S\", "
         "'a' || chr(13) || chr(10) || 'b' as \"T\"")


def run_and_save(session):
    return ('click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {session}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n').format(session=session)


def query_to_target(fmt, out):
    return (open_wizard("Export Query To File", fmt) +
            'set "Source" edtSql {query}\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFile {out}\n').format(query=QUERY, out=out)


def session_values(path):
    parser = configparser.RawConfigParser(delimiters=("=",), strict=False)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return {key: value for section in parser.sections() for key, value in parser.items(section)}


class WizardDataChoices(DatabaseWindowCase):
    def command_line(self, session):
        result = subprocess.run([BRANNOCH, "session=" + session, "db2_server=" + DSN,
                                 "db2_username=db2inst1", "db2_password=secret"],
                                capture_output=True, text=True, env=self.env, timeout=180)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def read(self, path):
        with open(path, "rb") as handle:
            return handle.read().decode("utf-8")

    def test_date_formats_are_offered_suggested_and_followed(self):
        out = self.path("dates.json")
        session = self.path("dates.uld")
        self.uitool((
            start() + query_to_target("JSON", out) +
            'dump "Target" {fresh}\n'
            # The text column keeps its text; the date column keeps what was suggested.
            'cell "Target" grdFields 2 3 Not A Date\n'
            'dump "Target" {chosen}\n' + run_and_save(session) + 'quit\n').format(
                fresh=self.path("fresh.json"), chosen=self.path("chosen.json")), "run")
        grid = self.widget(self.dump("fresh.json"), "grdFields")
        choices = grid["choices"]["3"]
        self.assertEqual(choices[:2], ["Not A Date", "Auto Detect"])
        self.assertGreater(len(choices), 10)
        rows = {row[1]: row for row in grid["cells"]}
        detected = rows["D"][3]
        self.assertIn(detected, choices)
        self.assertEqual(rows["S"][3], detected)
        self.assertEqual([rows[name][3] for name in ("N", "T")], ["", ""])
        # Only the number is numeric by its sample.
        self.assertEqual([rows[name][5] for name in ("N", "D", "S", "T")], [1, 0, 0, 0])
        chosen = {row[1]: row for row in self.widget(self.dump("chosen.json"), "grdFields")["cells"]}
        self.assertEqual(chosen["S"][3], "Not A Date")

        fields = session_values(session)["Fields"].split("|")
        self.assertIn("D##%s#NULL" % detected, fields)
        self.assertIn("S##Not A Date#NULL", fields)

        def records():
            with open(out, encoding="utf-8") as handle:
                document = json.load(handle)
            return next(iter(document.values()))

        for origin in ("wizard", "command line"):
            [record] = records()
            self.assertEqual(record["D"], "2024-03-05T00:00:00.000Z", origin)
            self.assertEqual(record["S"], "2024-03-05", origin)
            self.assertEqual(record["N"], 7, origin)
            os.remove(out)
            if origin == "wizard":
                self.command_line(session)

    def test_line_breaks_and_quoted_numbers_on_the_text_page(self):
        spaced, kept = self.path("spaced.csv"), self.path("kept.csv")
        spaced_session, kept_session = self.path("spaced.uld"), self.path("kept.uld")
        self.uitool((
            start() + query_to_target("CSV", spaced) +
            'dump "Target" {page}\n'
            'pick "Target" cbbQuote "\n' + run_and_save(spaced_session) +
            query_to_target("CSV", kept) +
            'pick "Target" cbbQuote "\n'
            'check "Target" chkReplaceCRLF 0\n' + run_and_save(kept_session) + 'quit\n').format(
                page=self.path("page.json")), "run")
        self.assertTrue(self.widget(self.dump("page.json"), "chkReplaceCRLF")["checked"])
        for path, session, crlf, text in ((spaced, spaced_session, "1", "a b"),
                                          (kept, kept_session, "0", "a\r\nb")):
            values = session_values(session)
            self.assertEqual((values["DestReplaceCRLF"], values["DestQuotedNumber"]), (crlf, "1"))
            for origin in ("wizard", "command line"):
                raw = self.read(path)
                # Numbers are quoted as every other value is.
                self.assertIn('"7","', raw, origin)
                with open(path, newline="", encoding="utf-8") as handle:
                    rows = list(csv.reader(handle))
                self.assertEqual(rows[0], ["N", "D", "S", "T"], origin)
                self.assertEqual(rows[1][3], text, (path, origin))
                self.assertEqual(len(rows), 2, origin)
                os.remove(path)
                if origin == "wizard":
                    self.command_line(session)

    def test_the_source_page_starts_from_the_tree_and_checks_a_sessions_schema(self):
        out = self.path("orders.csv")
        session = self.path("orders.uld")
        result = self.uitool((
            start() +
            'pick "{m}" cbbSchema SALES\n'
            'tree "{m}" tvDB SALES/Tables/ORDERS\n' + open_wizard("Export Table To File", "CSV") +
            'dump "Source" {source}\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFile {out}\n' + run_and_save(session) + 'quit\n').format(
                m=MAIN, out=out, source=self.path("source.json")), "run")
        dump = self.dump("source.json")
        self.assertEqual(self.widget(dump, "cbbSourceSchema")["text"], "SALES")
        self.assertEqual(self.widget(dump, "cbbSourceTable")["text"], "ORDERS")
        grid = self.widget(dump, "grdData")
        self.assertEqual(grid["rowNumbers"], ["1", "2", "3"])
        self.assertEqual([row[1] for row in grid["cells"]], ["Alpha", "Müller & Söhne", "Nulls"])
        with open(out, newline="", encoding="utf-8") as handle:
            self.assertEqual(len(list(csv.reader(handle))), 4)

        # The session names a schema the server does not have: the page says so and stays.
        with open(session, encoding="utf-8") as handle:
            text = handle.read()
        self.assertIn("SourceSchema=SALES", text)
        with open(session, "w", encoding="utf-8") as handle:
            handle.write(text.replace("SourceSchema=SALES", "SourceSchema=GONE_SCHEMA"))
        result = self.uitool((
            start() +
            'answer OK {session}\n'
            'menu "{m}" File/Open Session/Export Table To File Session\n'
            'wait "Summary"\n'
            'click "Summary" btnBack\n'
            'wait "Target"\n'
            'click "Target" btnBack\n'
            'wait "Source"\n'
            'click "Source" btnNext\n'
            'dump "Source" {gone}\n'
            'key "Source" Escape\n'
            'gone "Source"\n'
            'quit\n').format(m=MAIN, session=session, gone=self.path("gone.json")), "run")
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        self.assertEqual(messages[0], 'Source DB Schema: "GONE_SCHEMA" not exists.')
        self.assertIn("choice or input schema name", messages)
        self.assertTrue(self.dump("gone.json")["visible"])

    def test_file_dialogs_open_where_the_file_is(self):
        out = self.path("where.csv")
        result = self.uitool((
            start() + query_to_target("CSV", out) +
            'click "Target" btnBrowseDataFile\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'menu "{m}" File/Open Session/Export Table To File Session\n'
            'quit\n').format(m=MAIN), "run")
        files = [event for event in self.events(result) if event[0] == "FILE"]
        self.assertEqual(files, [
            ["FILE", "Save As", "Cancel", out],
            ["FILE", "Export Table To File Session", "Cancel",
             os.path.join(self.home, "Documents", "Brannoch")]])


if __name__ == "__main__":
    unittest.main()
