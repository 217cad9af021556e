"""The export wizards for one table or query into one file, driven through uitool against the
test database: every format's pages and run, the files read back by independent readers, the
session saved from the run page, reopened on its summary page and run from the command line."""
import configparser
import csv
import html.parser
import json
import os
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

from uitool_support import BRANNOCH
from test_db_windows import DatabaseWindowCase, DSN, LOGON_STANDARD, psql

MAIN = "Brannoch -- *"
START = (LOGON_STANDARD +
         'wait "Start a task - Brannoch"\n'
         'key "Start a task - Brannoch" Escape\n'
         'gone "Start a task - Brannoch"\n')
QUERY = 'select * from "SALES"."ORDERS" order by 1'


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.cells = []
        self.inside = False

    def handle_starttag(self, tag, attrs):
        if tag in ("td", "th"):
            self.inside = True
            self.cells.append("")

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.cells[-1] += data


class ExportWizards(DatabaseWindowCase):
    def open_wizard(self, command, fmt):
        return (START.format(dsn=DSN) +
                'menu "{m}" File/{c}\n'
                'wait "Select Convert Type"\n'
                'pick "Select Convert Type" rgTargetFormat {f}\n'
                'click "Select Convert Type" btnNext\n'
                'wait "Source"\n').format(m=MAIN, c=command, f=fmt)

    def test_query_to_csv_pages_run_save_and_reopen(self):
        out = self.path("orders.csv")
        session = self.path("orders.ulq")
        result = self.uitool(
            self.open_wizard("Export Query To File", "CSV") +
            'dump "Source" {source0}\n'
            'click "Source" btnNext\n'
            'set "Source" edtSql {query}\n'
            'click "Source" btnGetFields\n'
            'dump "Source" {source}\n'
            'shot "Source" {sourceshot}\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {target0}\n'
            'set "Target" edtDataFile {out}\n'
            'check "Target" chkHeader 1\n'
            'shot "Target" {targetshot}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'dump "Summary" {summary}\n'
            'shot "Summary" {summaryshot}\n'
            'click "Summary" btnBack\n'
            'wait "Target"\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            # Save Session is enabled again once the run has ended.
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {session}\n'
            'shot "Save Session" {saveshot}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n'
            'dump "Convert" {convert}\n'
            'shot "Convert" {convertshot}\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n'.format(query=QUERY, out=out, session=session,
                            source0=self.path("source0.json"), source=self.path("source.json"),
                            target0=self.path("target0.json"), summary=self.path("summary.json"),
                            convert=self.path("convert.json"),
                            sourceshot=self.shot("wizard_query_source"),
                            targetshot=self.shot("wizard_csv_target"),
                            summaryshot=self.shot("wizard_summary"),
                            convertshot=self.shot("wizard_convert"),
                            saveshot=self.shot("session_save")), "run")
        events = self.events(result)
        self.assertIn(["MSG", "Please input query."], events)
        # The session is saved, so closing asks nothing.
        self.assertNotIn("ASK", [event[0] for event in events])
        with open(out, newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle, quotechar="'"))  # the page's own quote
        self.assertEqual(rows[0][:3], ["ID", "CUSTOMER", "AMOUNT"])
        self.assertEqual([row[1] for row in rows[1:]], ["Alpha", "Müller & Söhne", "Nulls"])

        first = self.dump("source0.json")
        self.assertEqual(first["title"], "Source")
        self.assertFalse(self.widget(first, "btnBack")["visible"])
        steps = self.widget(first, "wimg1")
        self.assertEqual([item.split("\n")[0] for item in steps["items"]],
                         ["Source", "Target", "Summary", "Convert"])
        self.assertEqual(steps["current"], 0)
        self.assertEqual(steps["steps"], [["Source", "Open Source", True],
                                          ["Target", "Set Target", False],
                                          ["Summary", "Summary", False],
                                          ["Convert", "Convert Data", False]])
        self.assertEqual(len(self.widget(self.dump("source.json"), "grdData")["cells"]), 3)
        target = self.dump("target0.json")
        self.assertEqual(self.widget(target, "wimg1")["current"], 1)
        self.assertEqual([step[2] for step in self.widget(target, "wimg1")["steps"]],
                         [False, True, False, False])
        # A new page proposes the query's file in the documents folder, in UTF-8.
        self.assertTrue(self.widget(target, "edtDataFile")["text"].endswith("/data.csv") or
                        self.widget(target, "edtDataFile")["text"].endswith("/query.csv"),
                        self.widget(target, "edtDataFile")["text"])
        self.assertEqual(self.widget(target, "cbbEncoding")["text"], "UTF-8")
        self.assertEqual(self.widget(target, "cbbDelimiter")["text"], ",")
        summary = self.widget(self.dump("summary.json"), "memSummary")["text"]
        self.assertIn(QUERY, summary)
        self.assertIn(out, summary)
        convert = self.dump("convert.json")
        memo = self.widget(convert, "memOutput")["text"].split("\n")
        self.assertEqual(memo[0], "Converting...")
        self.assertTrue(any(line.startswith("3 records,    Elapsed: ") for line in memo), memo)
        self.assertEqual(self.widget(convert, "lblPercent")["text"], "100 %")
        self.assertTrue(self.widget(convert, "btnClose")["enabled"])
        self.assertFalse(self.widget(convert, "btnStop")["enabled"])

        parser = configparser.RawConfigParser(delimiters=("=",))
        parser.optionxform = str
        parser.read(session, encoding="utf-8")
        section = parser[parser.sections()[0]]
        self.assertEqual(section["Sql"], QUERY)
        self.assertEqual(section["DestFile"], out)
        self.assertEqual(section["DestHeader"].lower() in ("1", "true"), True)

        # The saved session runs unchanged from the command line.
        os.remove(out)
        run = subprocess.run([BRANNOCH, "session=" + session, "db2_server=" + DSN,
                              "db2_username=db2inst1", "db2_password=secret"],
                             capture_output=True, text=True, env=self.env, timeout=120)
        self.assertTrue(os.path.exists(out), run.stdout + run.stderr)
        with open(out, newline="", encoding="utf-8") as handle:
            self.assertEqual(len(list(csv.reader(handle))), 4)

        # Reopened from the File menu, it opens on the summary page and runs again.
        os.remove(out)
        self.uitool(
            START.format(dsn=DSN) +
            'answer OK {session}\n'
            'menu "{m}" File/Open Session/Export Query To File Session\n'
            'wait "Summary"\n'
            'dump "Summary" {again}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n'.format(m=MAIN, session=session, again=self.path("again.json")), "run")
        self.assertIn(QUERY, self.widget(self.dump("again.json"), "memSummary")["text"])
        with open(out, newline="", encoding="utf-8") as handle:
            self.assertEqual(len(list(csv.reader(handle))), 4)

    def run_table(self, fmt, ext, extra=""):
        out = self.path("orders." + ext)
        self.uitool(
            self.open_wizard("Export Table To File", fmt) + (
            'pick "Source" cbbSourceSchema SALES\n'
            'pick "Source" cbbSourceTable ORDERS\n'
            'dump "Source" {source}\n'
            'shot "Source" {sourceshot}\n'
            'click "Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {target}\n'
            'set "Target" edtDataFile {out}\n' + extra +
            'shot "Target" {targetshot}\n'
            'click "Target" btnNext\n'
            'wait "Summary"\n'
            'shot "Summary" {summaryshot}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'shot "Convert" {convertshot}\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(out=out, source=self.path("source.json"),
                             target=self.path("target.json"),
                             sourceshot=self.shot("wizard_table_source"),
                             targetshot=self.shot("wizard_%s_target" % ext),
                             summaryshot=self.shot("wizard_%s_summary" % ext),
                             convertshot=self.shot("wizard_%s_convert" % ext)), "run")
        self.assertEqual(len(self.widget(self.dump("source.json"), "grdData")["cells"]), 3)
        return out, self.dump("target.json")

    def test_table_to_each_format(self):
        cases = [
            ("TXT", "txt", "|"),
            ("TSV", "tsv", "\t"),
        ]
        for fmt, ext, delimiter in cases:
            with self.subTest(fmt):
                out, target = self.run_table(fmt, ext)
                # A table's page proposes its name; its header is ticked.
                self.assertTrue(self.widget(target, "edtDataFile")["text"].endswith("/orders." + ext))
                self.assertTrue(self.widget(target, "chkHeader")["checked"])
                with open(out, newline="", encoding="utf-8") as handle:
                    rows = list(csv.reader(handle, delimiter=delimiter, quotechar="'"))
                self.assertEqual(rows[0][0], "ID")
                self.assertEqual(rows[2][1], "Müller & Söhne")

        out, target = self.run_table("XML", "xml")
        self.assertEqual(self.widget(target, "cbbFieldNodeType")["text"], "Child Element")
        root = ElementTree.parse(out).getroot()
        self.assertEqual(len(list(root)), 3)
        self.assertIn("Alpha", ElementTree.tostring(root, encoding="unicode"))

        out, target = self.run_table("JSON", "json")
        self.assertEqual(self.widget(target, "cbbJsonFormat")["text"], "Array With Name")
        with open(out, encoding="utf-8") as handle:
            data = json.load(handle)
        records = next(iter(data.values())) if isinstance(data, dict) else data
        self.assertEqual([record["CUSTOMER"] for record in records],
                         ["Alpha", "Müller & Söhne", "Nulls"])

        out, _ = self.run_table("Html", "html")
        cells = Cells()
        with open(out, encoding="utf-8") as handle:
            cells.feed(handle.read())
        self.assertIn("Müller & Söhne", cells.cells)
        self.assertIn("CUSTOMER", cells.cells)

        scratch = "WIZ_%d" % os.getpid()
        psql('create table public."%s" as select * from "SALES"."ORDERS" where false' % scratch)
        self.addCleanup(psql, 'drop table if exists public."%s"' % scratch)
        out, target = self.run_table(
            "SQL", "sql",
            'pick "Target" cbbDBType PostgreSQL\n'
            'set "Target" edtTable {t}\n'.format(t=scratch))
        self.assertEqual(self.widget(target, "edtTable")["text"], "ORDERS")
        self.assertEqual(self.widget(target, "cbbMode")["text"], "Insert")
        loaded = subprocess.run(["psql", "-X", "-h", "127.0.0.1", "-p", os.environ["BRANNOCH_TEST_PGPORT"],
                        "-U", "db2inst1", "-d", "sample", "-v", "ON_ERROR_STOP=1", "-q", "-f", out],
                       capture_output=True, text=True, env=dict(os.environ, PGPASSWORD="secret"))
        self.assertEqual(loaded.returncode, 0, loaded.stderr)
        self.assertEqual(psql('select string_agg("CUSTOMER", \',\' order by "ID") from public."%s"'
                              % scratch), "Alpha,Müller & Söhne,Nulls")


if __name__ == "__main__":
    unittest.main()
