"""The export wizards for several tables, driven through uitool against the test database:
"Export Tables To Files" (one file per table into a folder, with the item map and its data
preview) and "Export Similar Tables To File" (the tables one after the other into one file), in
every text format, the outputs read back by independent readers, the sessions saved from the run
page, listed in the registry store, reopened on their summary page and run from the command
line."""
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
REG = "Software\\Tarvolin\\Brannoch"
START = (LOGON_STANDARD +
         'wait "Start a task - Brannoch"\n'
         'key "Start a task - Brannoch" Escape\n'
         'gone "Start a task - Brannoch"\n')
# Three tables of the same shape, and a view after them.
TABLES = {"ITEMS_A": [(1, "a1"), (2, "a2")],
          "ITEMS_B": [(3, 'b, "quoted"')],
          "ITEMS_C": [(4, "c1"), (5, "c2"), (6, "Grüße")]}


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows = []
        self.inside = False
        self.documents = 0

    def handle_starttag(self, tag, attrs):
        if tag == "html":
            self.documents += 1
        if tag == "tr":
            self.rows.append([])
        if tag in ("td", "th"):
            self.inside = True
            self.rows[-1].append("")

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.rows[-1][-1] += data


class ManyTableWizards(DatabaseWindowCase):
    def setUp(self):
        super().setUp()
        self.schema = "MANY_%d" % os.getpid()
        statements = ['drop schema if exists "{s}" cascade', 'create schema "{s}"']
        for table, rows in TABLES.items():
            statements.append('create table "{s}"."%s" ("ID" integer, "NAME" varchar(20))' % table)
            for key, name in rows:
                statements.append("insert into \"{s}\".\"%s\" values (%d, '%s')" %
                                  (table, key, name.replace("'", "''")))
        statements.append('create view "{s}"."V_ITEMS" as select * from "{s}"."ITEMS_A"')
        # A table of the same name where an unqualified name would find it.
        statements.append('drop table if exists public."ITEMS_A"')
        statements.append('create table public."ITEMS_A" ("SHADOW" integer)')
        statements.append('insert into public."ITEMS_A" values (42)')
        psql(";".join(statements).format(s=self.schema))
        self.addCleanup(psql, 'drop schema if exists "{s}" cascade; drop table if exists '
                              'public."ITEMS_A"'.format(s=self.schema))

    def open_wizard(self, command, fmt, start=True):
        return ((START.format(dsn=DSN) if start else "") +
                'menu "{m}" File/{c}\n'
                'wait "Select Convert Type"\n'
                'pick "Select Convert Type" rgTargetFormat {f}\n'
                'click "Select Convert Type" btnNext\n'
                'wait "Open Source"\n'
                'pick "Open Source" cbbSourceSchema {s}\n'
                # Similar tables start from the tree's table: these tests take them all.
                + ('click "Open Source" btnSelectAll\n' if "Similar" in command else "")
                ).format(m=MAIN, c=command, f=fmt, s=self.schema)

    def command_line(self, session):
        return subprocess.run([BRANNOCH, "session=" + session, "db2_server=" + DSN,
                               "db2_username=db2inst1", "db2_password=secret"],
                              capture_output=True, text=True, env=self.env, timeout=180)

    def read_session(self, session):
        parser = configparser.RawConfigParser(delimiters=("=",))
        parser.optionxform = str
        parser.read(session, encoding="utf-8")
        return parser[parser.sections()[0]]

    def test_tables_to_files_pages_map_view_data_run_and_session(self):
        out = self.path("out")
        session = self.path("all.ula")
        dumps = {name: self.path(name + ".json") for name in
                 ("source0", "views", "refused", "target0", "nofolder", "map", "data",
                  "convert", "summary")}
        result = self.uitool((
            self.open_wizard("Export Tables To Files", "CSV") +
            'dump "Open Source" {source0}\n'
            'check "Open Source" chkShowViews 1\n'
            'dump "Open Source" {views}\n'
            'check "Open Source" chkShowViews 0\n'
            'click "Open Source" btnSelectNone\n'
            'click "Open Source" btnNext\n'
            'dump "Open Source" {refused}\n'
            'click "Open Source" btnSelectAll\n'
            'cell "Open Source" grdTableList 1 0 0\n'
            'shot "Open Source" {schemashot}\n'
            'click "Open Source" btnNext\n'
            'wait "Target"\n'
            'dump "Target" {target0}\n'
            'set "Target" edtDataFolder\n'
            'click "Target" btnNext\n'
            'dump "Target" {nofolder}\n'
            'set "Target" edtDataFolder {out}\n'
            'shot "Target" {targetshot}\n'
            'click "Target" btnNext\n'
            'wait "Map"\n'
            'dump "Map" {map}\n'
            'shot "Map" {mapshot}\n'
            'gridclick "Map" grdTables cell 0 1\n'
            'wait "View Data"\n'
            'dump "View Data" {data}\n'
            'shot "View Data" {datashot}\n'
            'click "View Data" btnClose\n'
            'gone "View Data"\n'
            'click "Map" btnNext\n'
            'wait "Summary"\n'
            'dump "Summary" {summary}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {session}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n'
            'dump "Convert" {convert}\n'
            'shot "Convert" {convertshot}\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(out=out, session=session, schemashot=self.shot("many_schema"),
                            targetshot=self.shot("many_csv_folder"),
                            mapshot=self.shot("many_map"), datashot=self.shot("many_view_data"),
                            convertshot=self.shot("many_convert_after"), **dumps), "run")
        events = self.events(result)
        self.assertIn(["MSG", "Please select items."], events)
        self.assertIn(["MSG", "Please choice data file folder."], events)
        # The session is saved, so closing asks nothing.
        self.assertNotIn("ASK", [event[0] for event in events])

        source = self.dump("source0.json")
        self.assertEqual(source["title"], "Open Source")
        self.assertNotIn("btnBack", [widget["name"] for widget in source["widgets"]])
        self.assertEqual(self.widget(source, "wimg1")["steps"],
                         [["Open Source", "Open Source Set", True],
                          ["Target", "Set Target Set", False], ["Map", "Map Items", False],
                          ["Summary", "Summary", False], ["Convert", "Convert Data", False]])
        self.assertEqual(self.widget(source, "grdTableList")["cells"],
                         [[1, "ITEMS_A"], [1, "ITEMS_B"], [1, "ITEMS_C"]])
        self.assertEqual(self.widget(self.dump("views.json"), "grdTableList")["cells"],
                         [[1, "ITEMS_A"], [1, "ITEMS_B"], [1, "ITEMS_C"], [1, "V_ITEMS"]])
        refused = self.dump("refused.json")
        self.assertEqual((refused["title"], refused["focus"]), ("Open Source", "grdTableList"))

        target = self.dump("target0.json")
        self.assertEqual(self.widget(target, "wimg1")["current"], 1)
        proposed = self.widget(target, "edtDataFolder")["text"]
        self.assertEqual(proposed, os.path.join(self.home, "Documents", "export_tables"))
        self.assertTrue(os.path.isdir(proposed))
        self.assertEqual(self.widget(target, "cbbEncoding")["text"], "UTF-8")
        self.assertEqual(self.widget(target, "cbbDelimiter")["text"], ",")
        self.assertFalse(self.widget(target, "cbMapColumns")["checked"])
        self.assertTrue(self.widget(target, "chkHeader")["checked"])
        nofolder = self.dump("nofolder.json")
        self.assertEqual((nofolder["title"], nofolder["focus"]), ("Target", "edtDataFolder"))

        grid = self.widget(self.dump("map.json"), "grdTables")
        self.assertEqual([hidden for _, hidden in grid["columns"]],
                         [True, False, True, True, True, True])
        self.assertEqual([row[1] for row in grid["cells"]], ["ITEMS_A", "ITEMS_C"])
        # The preview reads the table of the chosen schema, not the same name elsewhere.
        data = self.dump("data.json")
        self.assertEqual(data["title"], "View Data")
        self.assertEqual(self.widget(data, "grdData")["cells"], [["1", "a1"], ["2", "a2"]])
        self.assertEqual(self.widget(data, "txtCount")["text"], "2 Records")

        self.assertIn(out, self.widget(self.dump("summary.json"), "memSummary")["text"])
        convert = self.dump("convert.json")
        self.assertEqual(self.widget(convert, "btnView")["text"], "View Last")
        batch = self.widget(convert, "pbBatch")
        self.assertEqual((batch["value"], batch["maximum"]), (2, 2))
        self.assertEqual(self.widget(convert, "lblBatchMessage")["text"], "Total Records: 5")
        memo = self.widget(convert, "memOutput")["text"].split("\n")
        for line in ("Total Convert Records: 5", "Total 2 tables", "Converted 2 tables",
                     "Succeeded 2 tables", "Failed (partly) 0 tables"):
            self.assertIn(line, memo)

        def check_files():
            self.assertEqual(sorted(os.listdir(out)), ["ITEMS_A.csv", "ITEMS_C.csv"])
            for table in ("ITEMS_A", "ITEMS_C"):
                with open(os.path.join(out, table + ".csv"), newline="",
                          encoding="utf-8") as handle:
                    # A page whose quote was never chosen quotes with the apostrophe.
                    rows = list(csv.reader(handle, quotechar="'"))
                self.assertEqual(rows[0], ["ID", "NAME"])
                self.assertEqual([tuple(row) for row in rows[1:]],
                                 [(str(key), name) for key, name in TABLES[table]])

        check_files()
        saved = self.read_session(session)
        self.assertEqual(saved["DestType"], "CsvSet")
        self.assertEqual(saved["SourceSchema"], self.schema)
        self.assertEqual(saved["SelectedItems"], "ITEMS_A,ITEMS_C")
        self.assertEqual(saved["DestFolder"], out)
        self.assertEqual(saved["Encoding"], "UTF-8")
        self.assertEqual(self.registry().get(REG + "\\AllSessions", "File1"), session)

        # The saved session runs unchanged from the command line.
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
        run = self.command_line(session)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        check_files()

        # Reopened from the start dialog's recent list, it opens on its summary page and runs.
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
        self.uitool((
            LOGON_STANDARD.format(dsn=DSN) +
            'wait "Start a task - Brannoch"\n'
            'menu "Start a task - Brannoch" btnAllSessions/{session}\n'
            'wait "Summary"\n'
            'dump "Summary" {again}\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(session=session, again=self.path("again.json")), "run")
        self.assertIn(out, self.widget(self.dump("again.json"), "memSummary")["text"])
        check_files()

    def test_export_button_tree_popup_and_columns_mapped_for_every_table(self):
        # The Export button and the tree's popup open the two wizards on the tree's schema; a
        # folder page with "Map Columns For Similar Files" ticked maps the first table's
        # columns for every table.
        out = self.path("out")
        session = self.path("mapped.ula")
        dumps = {name: self.path(name + ".json") for name in
                 ("source", "unticked", "ticked", "convert", "similar")}
        result = self.uitool((
            START.format(dsn=DSN) +
            'pick "{m}" cbbSchema {s}\n'
            'tree "{m}" tvDB {s}/Tables/ITEMS_A\n'
            'menu "{m}" btnExport/Export Tables To Files\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat TSV\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Open Source"\n'
            'dump "Open Source" {source}\n'
            'click "Open Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFolder {out}\n'
            'dump "Target" {unticked}\n'
            'check "Target" cbMapColumns 1\n'
            'cell "Target" grdFields 0 0 0\n'
            'cell "Target" grdFields 1 2 LABEL\n'
            'dump "Target" {ticked}\n'
            'shot "Target" {shot}\n'
            'click "Target" btnNext\n'
            'wait "Map"\n'
            'click "Map" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'click "Convert" btnSaveSession\n'
            'wait "Save Session"\n'
            'set "Save Session" edtSessionFile {session}\n'
            'click "Save Session" btnSave\n'
            'gone "Save Session"\n'
            'dump "Convert" {convert}\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'menu "{m}" tvDB/Export Similar Tables To File\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat CSV\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Open Source"\n'
            'dump "Open Source" {similar}\n'
            'key "Open Source" Escape\n'
            'gone "Open Source"\n'
            'quit\n').format(m=MAIN, s=self.schema, out=out, session=session,
                             shot=self.shot("many_tsv_folder_mapped"), **dumps), "run")
        self.assertNotIn("ASK", [event[0] for event in self.events(result)])
        # Every table of the schema for a folder; similar tables start from the tree's table.
        for name, ticks in (("source", [1, 1, 1]), ("similar", [1, 0, 0])):
            dump = self.dump(name + ".json")
            self.assertEqual(self.widget(dump, "cbbSourceSchema")["text"], self.schema)
            self.assertEqual(self.widget(dump, "grdTableList")["cells"],
                             [[tick, table] for tick, table in
                              zip(ticks, ["ITEMS_A", "ITEMS_B", "ITEMS_C"])])
        unticked = self.dump("unticked.json")
        self.assertFalse(self.widget(unticked, "cbMapColumns")["checked"])
        for name in ("grdFields", "btnSelectAll", "btnSelectNone"):
            self.assertFalse(self.widget(unticked, name)["visible"], name)
        ticked = self.dump("ticked.json")
        fields = self.widget(ticked, "grdFields")
        self.assertTrue(fields["visible"])
        self.assertEqual([row[:3] for row in fields["cells"]], [[0, "ID", "ID"], [1, "NAME", "LABEL"]])
        self.assertEqual(self.widget(self.dump("convert.json"), "lblBatchMessage")["text"],
                         "Total Records: 6")

        def check_files():
            self.assertEqual(sorted(os.listdir(out)), ["ITEMS_A.tsv", "ITEMS_B.tsv", "ITEMS_C.tsv"])
            for table, rows in TABLES.items():
                with open(os.path.join(out, table + ".tsv"), newline="", encoding="utf-8") as handle:
                    read = list(csv.reader(handle, delimiter="\t", quotechar="'"))
                self.assertEqual(read, [["LABEL"]] + [[name] for _, name in rows], table)

        check_files()
        saved = self.read_session(session)
        self.assertEqual((saved["MapColumns"], saved["SelectedColumnNames"]), ("1", "NAME"))
        self.assertTrue(saved["Fields"].startswith("LABEL##"), saved["Fields"])
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
        run = self.command_line(session)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        check_files()

    def test_similar_tables_into_one_file_in_each_format(self):
        formats = [("JSON", "json"), ("XML", "xml"), ("Html", "html"), ("TSV", "tsv"),
                   ("TXT", "txt"), ("SQL", "sql")]
        script = START.format(dsn=DSN)
        for index, (fmt, ext) in enumerate(formats):
            script += self.open_wizard("Export Similar Tables To File", fmt, start=False)
            if index == 0:
                script += 'dump "Open Source" {}\n'.format(self.path("source.json"))
            script += ('click "Open Source" btnNext\n'
                       'wait "Target"\n'
                       'dump "Target" {target}\n'
                       'set "Target" edtDataFile {out}\n').format(
                           target=self.path("target_%s.json" % ext),
                           out=self.path("items." + ext))
            if fmt == "TXT":
                # A text page starts with the delimiter used last (TAB here).
                script += 'pick "Target" cbbDelimiter |\n'
            if fmt == "SQL":
                script += ('pick "Target" cbbDBType PostgreSQL\n'
                           'set "Target" edtTable {}\n').format(self.schema + "_all")
            script += ('click "Target" btnNext\n'
                       'wait "Summary"\n'
                       'click "Summary" btnNext\n'
                       'wait "Convert"\n')
            if index == 0:
                script += ('click "Convert" btnSaveSession\n'
                           'wait "Save Session"\n'
                           'set "Save Session" edtSessionFile {}\n'
                           'click "Save Session" btnSave\n'
                           'gone "Save Session"\n').format(self.path("similar.uls"))
            else:
                # Save Session waits for the run's end; its dialog is cancelled, and so is
                # saving on closing.
                script += ('answer Cancel\n'
                           'click "Convert" btnSaveSession\n'
                           'gone "Save Session"\n'
                           'answer No\n')
            script += ('dump "Convert" {}\n'
                       'click "Convert" btnClose\n'
                       'gone "Convert"\n').format(self.path("convert_%s.json" % ext))
        self.uitool(script + 'quit\n', "run", timeout=60)

        steps = self.widget(self.dump("source.json"), "wimg1")["steps"]
        self.assertEqual(steps, [["Open Source", "Open Source Set", True],
                                 ["Target", "Set Target", False], ["Summary", "Summary", False],
                                 ["Convert", "Convert Data", False]])
        expected = [(str(key), name) for table in TABLES for key, name in TABLES[table]]
        for fmt, ext in formats:
            with self.subTest(fmt):
                target = self.dump("target_%s.json" % ext)
                # The page proposes the first table's name in lower case.
                self.assertEqual(self.widget(target, "edtDataFile")["text"],
                                 os.path.join(self.home, "Documents", "items_a." + ext))
                self.assertEqual(self.widget(target, "cbbEncoding")["text"], "UTF-8")
                convert = self.dump("convert_%s.json" % ext)
                self.assertEqual(self.widget(convert, "lblNotify")["text"], "Succeeded")
                self.assertEqual(self.widget(convert, "lblBatchMessage")["text"],
                                 "Total Records: 6")
                self.assertEqual(self.read_rows(ext, self.path("items." + ext)), expected)

        saved = self.read_session(self.path("similar.uls"))
        self.assertEqual(saved["SelectedItems"], "ITEMS_A,ITEMS_B,ITEMS_C")
        self.assertEqual(self.registry().get(REG + "\\SimilarTablesSessions", "File1"),
                         self.path("similar.uls"))
        os.remove(self.path("items.json"))
        run = self.command_line(self.path("similar.uls"))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(self.read_rows("json", self.path("items.json")), expected)

    def test_tables_to_files_in_each_format_with_each_tables_own_names(self):
        formats = [("TXT", "txt"), ("TSV", "tsv"), ("XML", "xml"), ("JSON", "json"),
                   ("Html", "html"), ("SQL", "sql")]
        # The first wizard opens from the start dialog's link.
        script = (LOGON_STANDARD.format(dsn=DSN) +
                  'wait "Start a task - Brannoch"\n'
                  'click "Start a task - Brannoch" lblAll\n')
        for index, (fmt, ext) in enumerate(formats):
            if index > 0:
                script += 'menu "{m}" File/Export Tables To Files\n'.format(m=MAIN)
            script += ('wait "Select Convert Type"\n'
                       'pick "Select Convert Type" rgTargetFormat {f}\n'
                       'click "Select Convert Type" btnNext\n'
                       'wait "Open Source"\n'
                       'pick "Open Source" cbbSourceSchema {s}\n'
                       'cell "Open Source" grdTableList 1 0 0\n'
                       'click "Open Source" btnNext\n'
                       'wait "Target"\n'
                       'set "Target" edtDataFolder {out}\n'
                       'dump "Target" {target}\n'
                       'shot "Target" {shot}\n').format(
                           f=fmt, s=self.schema, out=self.path("out_" + ext),
                           target=self.path("target_%s.json" % ext),
                           shot=self.shot("many_%s_folder" % ext))
            if fmt == "TXT":
                script += 'pick "Target" cbbDelimiter |\n'
            if fmt == "SQL":
                script += 'pick "Target" cbbDBType PostgreSQL\n'
            script += ('click "Target" btnNext\n'
                       'wait "Map"\n'
                       'click "Map" btnNext\n'
                       'wait "Summary"\n'
                       'click "Summary" btnNext\n'
                       'wait "Convert"\n'
                       'answer Cancel\n'
                       'click "Convert" btnSaveSession\n'
                       'gone "Save Session"\n'
                       'answer No\n'
                       'dump "Convert" {convert}\n'
                       'click "Convert" btnClose\n'
                       'gone "Convert"\n').format(convert=self.path("convert_%s.json" % ext))
        self.uitool(script + 'quit\n', "run", timeout=60)

        for fmt, ext in formats:
            with self.subTest(fmt):
                folder = self.path("out_" + ext)
                self.assertEqual(sorted(os.listdir(folder)),
                                 ["ITEMS_A." + ext, "ITEMS_C." + ext])
                self.assertEqual(self.widget(self.dump("convert_%s.json" % ext),
                                             "lblNotify")["text"], "Succeeded")
                for table in ("ITEMS_A", "ITEMS_C"):
                    name = os.path.join(folder, table + "." + ext)
                    self.assertEqual(self.read_rows(ext, name, table),
                                     [(str(key), value) for key, value in TABLES[table]])
                    # Each file takes its table's own names.
                    if ext == "xml":
                        root = ElementTree.parse(name).getroot()
                        self.assertEqual(root.tag, table + "S")
                        self.assertEqual({record.tag for record in root}, {table})
                    if ext == "json":
                        with open(name, encoding="utf-8") as handle:
                            self.assertEqual(list(json.load(handle)), [table])

    def test_folder_text_pages_remember_the_last_delimiter_and_quote(self):
        out = self.path("out")
        folder_page = (
            'menu "{m}" File/Export Tables To Files\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat {f}\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Open Source"\n'
            'pick "Open Source" cbbSourceSchema {s}\n'
            'click "Open Source" btnNext\n'
            'wait "Target"\n')
        result = self.uitool(START.format(dsn=DSN) + (
            folder_page.format(m=MAIN, f="TXT", s=self.schema) +
            'dump "Target" {first}\n'
            'answer OK ;\n'
            'click "Target" btnDelimiterCustom\n'
            'answer OK ~\n'
            'click "Target" btnQuoteCustom\n'
            'set "Target" edtDataFolder {out}\n'
            'click "Target" btnNext\n'
            'wait "Map"\n'
            'click "Map" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'answer No\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n' +
            # A second folder text page starts with them; a CSV page keeps its comma.
            folder_page.format(m=MAIN, f="TXT", s=self.schema) +
            'dump "Target" {second}\n'
            'key "Target" Escape\n'
            'gone "Target"\n' +
            folder_page.format(m=MAIN, f="CSV", s=self.schema) +
            'dump "Target" {csv}\n'
            'key "Target" Escape\n'
            'gone "Target"\n'
            'quit\n').format(first=self.path("first.json"), out=out,
                             second=self.path("second.json"), csv=self.path("csv.json")),
            "run", timeout=60)
        events = self.events(result)
        self.assertIn(["INPUT", "Custom Delimiter", ";"], events)
        self.assertIn(["INPUT", "Custom Quote", "~"], events)

        first = self.dump("first.json")
        self.assertEqual(self.widget(first, "cbbDelimiter")["text"], "|")
        # The tables' files were written with what the page showed.
        with open(os.path.join(out, "ITEMS_B.txt"), newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle, delimiter=";", quotechar="~"))
        self.assertEqual(rows, [["ID", "NAME"], ["3", 'b, "quoted"']])
        with open(os.path.join(out, "ITEMS_B.txt"), encoding="utf-8") as handle:
            self.assertIn('~b, "quoted"~', handle.read())

        second = self.dump("second.json")
        self.assertEqual(self.widget(second, "cbbDelimiter")["text"], ";")
        self.assertEqual(self.widget(second, "cbbQuote")["text"], "~")
        comma = self.dump("csv.json")
        self.assertEqual(self.widget(comma, "cbbDelimiter")["text"], ",")
        self.assertEqual(self.widget(comma, "cbbQuote")["text"], "~")
        registry = self.registry()
        # The last page closed was the CSV page.
        self.assertEqual(registry.get(REG, "Delimiter"), ",")
        self.assertEqual(registry.get(REG, "QuotedBy"), "~")

    def test_stop_ends_the_table_in_progress_and_starts_no_other(self):
        psql('create table "{s}"."ITEMS_0BIG" ("ID" integer, "NAME" varchar(20)); '
             'insert into "{s}"."ITEMS_0BIG" select g, \'n\' || g '
             'from generate_series(1, 400000) g'.format(s=self.schema))
        out = self.path("out")
        self.uitool((
            self.open_wizard("Export Tables To Files", "CSV") +
            'click "Open Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFolder {out}\n'
            'click "Target" btnNext\n'
            'wait "Map"\n'
            'click "Map" btnNext\n'
            'wait "Summary"\n'
            'click "Summary" btnNext\n'
            'wait "Convert"\n'
            'shot "Convert" {during}\n'
            'dump "Convert" {running}\n'
            'click "Convert" btnStop\n'
            'answer Cancel\n'
            'click "Convert" btnSaveSession\n'
            'gone "Save Session"\n'
            'dump "Convert" {stopped}\n'
            'answer No\n'
            'click "Convert" btnClose\n'
            'gone "Convert"\n'
            'quit\n').format(out=out, during=self.shot("many_convert_during"),
                             running=self.path("running.json"),
                             stopped=self.path("stopped.json")), "run", timeout=60)
        running = self.dump("running.json")
        self.assertTrue(self.widget(running, "btnStop")["enabled"])
        self.assertFalse(self.widget(running, "btnClose")["enabled"])
        stopped = self.dump("stopped.json")
        memo = self.widget(stopped, "memOutput")["text"].split("\n")
        self.assertIn("Stopped", memo)
        self.assertIn("Converted 1 tables", memo)
        self.assertIn("Failed (partly) 1 tables", memo)
        self.assertFalse(self.widget(stopped, "btnStop")["enabled"])
        self.assertEqual(self.widget(stopped, "pbBatch")["value"], 1)
        # No further table was started.
        self.assertEqual([name for name in os.listdir(out) if name.startswith("ITEMS_")
                          and not name.startswith("ITEMS_0BIG")], [])

    def read_rows(self, ext, name, table=None):
        """The (ID, NAME) rows of an output, in file order; one header, one document."""
        if ext == "json":
            with open(name, encoding="utf-8") as handle:
                document = json.load(handle)
            records = document[next(iter(document))] if isinstance(document, dict) else document
            return [(str(record["ID"]), record["NAME"]) for record in records]
        if ext == "xml":
            root = ElementTree.parse(name).getroot()
            return [(record.findtext("ID"), record.findtext("NAME")) for record in root]
        if ext == "html":
            parser = Cells()
            with open(name, encoding="utf-8") as handle:
                parser.feed(handle.read())
            self.assertLessEqual(parser.documents, 1)
            self.assertEqual(parser.rows[0], ["ID", "NAME"])
            return [tuple(row) for row in parser.rows[1:]]
        if ext == "sql":
            # The script runs in a schema of its own, into a table named as it names it.
            schema = self.schema + "_SQL"
            table = table or self.schema + "_all"
            psql('create schema if not exists "{s}"; drop table if exists "{s}"."{t}"; '
                 'create table "{s}"."{t}" ("ID" integer, "NAME" varchar(20))'
                 .format(s=schema, t=table))
            self.addCleanup(psql, 'drop schema if exists "%s" cascade' % schema)
            with open(name, encoding="utf-8") as handle:
                psql('set search_path to "%s";\n' % schema + handle.read())
            return [tuple(line.split("|")) for line in
                    psql('select "ID", "NAME" from "{s}"."{t}" order by "ID"'
                         .format(s=schema, t=table)).split("\n")]
        delimiter = "\t" if ext == "tsv" else "|"
        # The pages' own quote: the apostrophe.
        with open(name, newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle, delimiter=delimiter, quotechar="'"))
        self.assertEqual(rows[0], ["ID", "NAME"])
        return [tuple(row) for row in rows[1:]]


if __name__ == "__main__":
    unittest.main()
