"""The SQL query window against the test database, driven through uitool: queries and scripts
compared with psql, DEFINE lines and macros, the copy texts byte for byte, the SQL files and
their registry list, View Table Data from the tree."""
import csv
import io
import os
import re
import subprocess
import unittest

from test_db_windows import DatabaseWindowCase, DSN, LOGON_STANDARD, psql, PGHOST, PGPORT

MAIN = "Brannoch -- *"
START = (LOGON_STANDARD +
         'wait "Start a task - Brannoch"\n'
         'key "Start a task - Brannoch" Escape\n'
         'gone "Start a task - Brannoch"\n')


def psql_rows(sql, null=""):
    """The rows of a query as psql gives them: tab-separated values, NULL as the null text."""
    out = subprocess.run(["psql", "-X", "-h", PGHOST, "-p", PGPORT, "-U", "db2inst1", "-d", "sample",
                          "-A", "-F", "\t", "-t", "-P", "null=" + null, "-v", "ON_ERROR_STOP=1",
                          "-c", sql],
                         capture_output=True, text=True, check=True,
                         env=dict(os.environ, PGPASSWORD="secret")).stdout
    return [line.split("\t") for line in out.splitlines()]


class SqlWindow(DatabaseWindowCase):
    def setUp(self):
        super().setUp()
        # A schema of its own: tests running beside this one list the tables of the shared ones.
        self.schema = "SQLW_%d" % os.getpid()
        self.table = "SQLW_%d" % os.getpid()
        self.qualified = '"%s"."%s"' % (self.schema, self.table)
        psql('drop schema if exists "%s" cascade' % self.schema)
        psql('create schema "%s"' % self.schema)
        self.addCleanup(psql, 'drop schema if exists "%s" cascade' % self.schema)
        psql('create table %s (ID integer primary key, NAME varchar(20), NOTE text, '
             'DATA bytea)' % self.qualified)
        psql("insert into %s values (1, 'one', 'first line', '\\x0102ff'), "
             "(2, 'two', null, null), (3, null, 'x', '\\x00')" % self.qualified)

    def start(self):
        return START.format(dsn=DSN)

    def copy_all(self, sql, path):
        """Runs the query in a new SQL window and saves the text Copy gives for the whole grid."""
        return (self.start() +
                'menu "{m}" File/Sql Query\n'
                'wait " Query"\n'
                'set " Query" edtSql {sql}\n'
                'click " Query" tbRun\n'
                'click " Query" btnWrap\n'
                'gridclick " Query" SqlGrid corner\n'
                'menu " Query" SqlGrid/Copy\n'
                'clipsave {path}\n').format(m=MAIN, sql=sql, path=path)

    def test_query_script_defines_and_errors(self):
        # DEFINE lines are the window's own commands: the server never sees them; each
        # reference takes the value of its whole name, and one without a DEFINE stays as written.
        query = ("DEFINE who = 'two' low=0 lo=99\n"
                 "select ID, NAME, '&&lowest' as KEPT from %s where NAME = &&who or ID < &&low "
                 "order by ID\n" % self.qualified)
        update = ("update %s set NAME = 'x' where ID > 1;\n"
                  "update %s set NAME = 'y' where ID = 1;\n" % (self.qualified, self.qualified))
        failing = ("update %s set NAME = 'z' where ID = 1;\n"
                   "select * from NO_SUCH_TABLE;\n"
                   "update %s set NAME = 'never';\n" % (self.qualified, self.qualified))
        expected = psql_rows("select ID, NAME, '&&lowest' from %s where NAME = 'two' or ID < 0 "
                             "order by ID" % self.qualified)
        # While a run goes on the tool bar is disabled: a click on Word Wrap waits for its end.
        self.uitool(
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'set " Query" edtSql {query}\n'
            'click " Query" tbRun\n'
            'click " Query" btnWrap\n'
            'dump " Query" {q}\n'
            'shot " Query" {qshot}\n'
            'set " Query" edtSql {update}\n'
            'key " Query" F5\n'
            'click " Query" btnWrap\n'
            'dump " Query" {s}\n'
            'shot " Query" {sshot}\n'
            'set " Query" edtSql {failing}\n'
            'key " Query" F8\n'
            'click " Query" btnWrap\n'
            'dump " Query" {e}\n'
            'quit\n'.format(m=MAIN, query=query.replace("\n", "\\n"), q=self.path("q.json"),
                            qshot=self.shot("sql_window_grid"), s=self.path("s.json"),
                            sshot=self.shot("sql_window_info"), update=update.replace("\n", "\\n"),
                            failing=failing.replace("\n", "\\n"), e=self.path("e.json")), "run")
        shown = self.dump("q.json")
        grid = self.widget(shown, "SqlGrid")
        self.assertTrue(grid["visible"])
        self.assertFalse(self.widget(shown, "memInfo")["visible"])
        self.assertEqual([name for name, _ in grid["columns"]], ["id", "name", "kept"])
        self.assertEqual(grid["cells"], [["2", "two", "&&lowest"]])
        self.assertEqual(grid["cells"], expected)
        self.assertTrue(all(width <= 200 for width in grid["columnWidths"]))
        status = self.widget(shown, "SqlStatusBar")["text"]
        self.assertRegex(status, r"^1 record\(s\)  \d+[.,]\d+ second\(s\)$")

        script = self.widget(self.dump("s.json"), "memInfo")
        self.assertTrue(script["visible"])
        self.assertEqual(script["color"], "#000000")
        self.assertRegex(script["text"], r"^3 Affected\n\d+[.,]\d+ seconds\. $")

        # The failing statement stops the script: the one before it ran, the one after did not.
        failed = self.widget(self.dump("e.json"), "memInfo")
        self.assertEqual(failed["color"], "#ff0000")
        self.assertIn("no_such_table", failed["text"])
        self.assertRegex(failed["text"], r"\n\n1 Affected\n\d+[.,]\d+ seconds\. $")
        self.assertEqual(psql_rows("select ID, NAME from %s order by ID" % self.qualified),
                         [["1", "z"], ["2", "x"], ["3", "x"]])

    def test_long_script_counts_every_statement(self):
        statements = "".join("insert into %s (ID) values (%d);\n" % (self.qualified, 100 + index)
                             for index in range(2500))
        path = self.path("long.sql")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(statements)
        self.uitool(
            self.start() +
            'answer OK {path}\n'
            'menu "{m}" File/Open Sql File\n'
            'wait " long.sql"\n'
            'click " long.sql" tbRun\n'
            'click " long.sql" btnWrap\n'
            'dump " long.sql" {d}\n'
            'quit\n'.format(m=MAIN, path=path, d=self.path("long.json")), "run", timeout=120)
        info = self.widget(self.dump("long.json"), "memInfo")
        self.assertRegex(info["text"], r"^2500 Affected\n")
        self.assertEqual(psql_rows("select count(*) from %s" % self.qualified), [["2503"]])

    def test_row_numbers_widen_with_their_digits_and_never_narrow(self):
        self.uitool(
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'set " Query" edtSql select 1 as N\n'
            'click " Query" tbRun\n'
            'click " Query" btnWrap\n'
            'dump " Query" {one}\n'
            'set " Query" edtSql select N from generate_series(1, 12000) as S(N)\n'
            'click " Query" tbRun\n'
            'click " Query" btnWrap\n'
            'dump " Query" {first}\n'
            'gridclick " Query" SqlGrid row 11999\n'
            'dump " Query" {last}\n'
            'set " Query" edtSql select 1 as N\n'
            'click " Query" tbRun\n'
            'click " Query" btnWrap\n'
            'dump " Query" {again}\n'
            'quit\n'.format(m=MAIN, **{name: self.path(name + ".json")
                                       for name in ("one", "first", "last", "again")}), "run")
        widths = [self.widget(self.dump(name + ".json"), "SqlGrid")["rowNumberWidth"]
                  for name in ("one", "first", "last", "again")]
        # Rows are read as the grid needs them: the first screens, then up to the clicked row.
        first = self.widget(self.dump("first.json"), "SqlGrid")
        self.assertLess(len(first["cells"]), 12000)
        self.assertTrue(self.widget(self.dump("first.json"), "SqlStatusBar")["text"].startswith(
            "12000 record(s)  "))
        self.assertEqual(len(self.widget(self.dump("last.json"), "SqlGrid")["cells"]), 12000)
        self.assertEqual(widths[0], 30)
        self.assertGreater(widths[1], widths[0])
        self.assertGreater(widths[2], widths[1])
        self.assertEqual(widths[3], widths[2])

    def test_copy_texts_macros_and_the_text_window(self):
        sql = ("select ID, NAME, NOTE, DATA from %s where ID <= &top -- &neither\n"
               "and NAME <> '&notamacro' or NAME is null order by ID" % self.qualified)
        copies = ["none", "all", "column", "row", "cell"]
        result = self.uitool(
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'set " Query" edtSql {sql}\n'
            'answer OK 3\n'
            'click " Query" tbRun\n'
            'click " Query" btnWrap\n'
            'clip before\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {none}\n'
            'gridclick " Query" SqlGrid corner\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {all}\n'
            'gridclick " Query" SqlGrid column 1\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {column}\n'
            'gridclick " Query" SqlGrid row 1\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {row}\n'
            'gridclick " Query" SqlGrid cell 0 1\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {cell}\n'
            # One click selects a memo or byte cell; a double-click shows its value.
            'gridclick " Query" SqlGrid cell 0 2\n'
            'gridclick " Query" SqlGrid cell 0 3\n'
            'dump " Query" {clicked}\n'
            'griddblclick " Query" SqlGrid cell 0 2\n'
            'wait "Text"\n'
            'dump "Text" {memo}\n'
            'shot "Text" {memoshot}\n'
            'key "Text" Escape\n'
            'gone "Text"\n'
            'griddblclick " Query" SqlGrid cell 0 3\n'
            'wait "Text"\n'
            'dump "Text" {bytes}\n'
            'key "Text" Escape\n'
            'gone "Text"\n'
            'dump " Query" {after}\n'
            'quit\n'.format(m=MAIN, sql=sql.replace("\n", "\\n"), memo=self.path("memo.json"),
                            clicked=self.path("clicked.json"), after=self.path("after.json"),
                            memoshot=self.shot("sql_text_window"), bytes=self.path("bytes.json"),
                            **{name: self.path(name + ".txt") for name in copies}), "run")
        # One macro, asked once; quoted texts and comments hold none.
        self.assertEqual([event for event in self.events(result) if event[0] == "INPUT"],
                         [["INPUT", "Set Value", "3"]])
        rows = [[value if index != 3 else value.upper() for index, value in enumerate(row)]
                for row in psql_rows("select ID, NAME, NOTE, encode(DATA, 'hex') from %s "
                                     "order by ID" % self.qualified)]

        def copied(name):
            with open(self.path(name + ".txt"), "rb") as handle:
                return handle.read().decode("utf-8")

        self.assertEqual(copied("none"), "before")
        self.assertEqual(copied("all"), "id\tname\tnote\tdata\r\n" +
                         "".join("\t".join(row) + "\r\n" for row in rows))
        self.assertEqual(copied("column"), "name\r\n" + "".join(row[1] + "\r\n" for row in rows))
        self.assertEqual(copied("row"), "\t".join(rows[1]))
        self.assertEqual(copied("cell"), rows[0][1])
        self.assertEqual(self.widget(self.dump("memo.json"), "memLog")["text"], "first line")
        self.assertEqual(self.widget(self.dump("bytes.json"), "memLog")["text"], "0102FF")
        # The single clicks opened no window; the double-clicks opened the viewer and left the
        # (editable) grid unchanged, with no cell editor open.
        self.assertEqual([event for event in self.events(result) if event[0] == "SHOW"].count(
            ["SHOW", "Text"]), 2)
        after = self.dump("after.json")
        self.assertEqual(self.widget(after, "SqlGrid")["cells"],
                         self.widget(self.dump("clicked.json"), "SqlGrid")["cells"])
        self.assertFalse(self.widget(after, "nbPost")["enabled"])

    def test_copied_values_with_tabs_line_breaks_and_quotes_keep_their_columns(self):
        # Values holding a tab, a line break or a leading quote are quoted as tab-separated
        # clipboard text quotes them, so a pasted row keeps its columns; the grid menu's select
        # entries act on the cell it was opened on.
        values = [["1", "tab\tin", "plain"],
                  ["2", "two\r\nlines", '"quoted" start'],
                  ["3", "lf\nonly", 'mid "q" kept']]
        literal = ",".join("(%s, %s, %s)" % (row[0], self.sql_text(row[1]), self.sql_text(row[2]))
                           for row in values)
        sql = ("select ID, cast(V as varchar(40)) as V, cast(W as varchar(40)) as W "
               "from (values %s) as T(ID, V, W) order by ID" % literal)
        copies = ["corner", "all", "row", "column", "cell"]
        self.uitool(
            self.copy_all(sql, self.path("corner.txt")) +
            'gridclick " Query" SqlGrid cell 1 2\n'
            'menu " Query" SqlGrid/Select Row\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {row}\n'
            'gridclick " Query" SqlGrid cell 1 2\n'
            'menu " Query" SqlGrid/Select Column\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {column}\n'
            'gridclick " Query" SqlGrid cell 0 1\n'
            'menu " Query" SqlGrid/Select All\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {all}\n'
            'menu " Query" SqlGrid/Select Cell\n'
            'menu " Query" SqlGrid/Copy\n'
            'clipsave {cell}\n'
            'quit\n'.format(**{name: self.path(name + ".txt") for name in copies}), "run")

        def pasted(name):
            # Read back as a spreadsheet reads pasted tab-separated text.
            with open(self.path(name + ".txt"), "rb") as handle:
                text = handle.read().decode("utf-8")
            return list(csv.reader(io.StringIO(text, newline=""), dialect="excel-tab"))

        table = [["id", "v", "w"]] + values
        self.assertEqual(pasted("corner"), table)
        self.assertEqual(pasted("all"), table)
        self.assertEqual(pasted("row"), [values[1]])
        self.assertEqual(pasted("column"), [[row[2]] for row in table])
        self.assertEqual(pasted("cell"), [[values[0][1]]])

    @staticmethod
    def sql_text(value):
        """A text literal of the server built from chr() calls for tabs and line breaks."""
        parts = []
        for piece in re.split("([\t\r\n])", value):
            if piece in ("\t", "\r", "\n"):
                parts.append("chr(%d)" % ord(piece))
            elif piece:
                parts.append("'%s'" % piece.replace("'", "''"))
        return " || ".join(parts)

    def test_copy_all_of_a_large_result_matches_psql(self):
        # Many rows and one value longer than a megabyte, with NULLs: the grid first reads a
        # screen, Copy reads the rest; every row comes back once, in order, byte for byte.
        sql = ("select N, case when N %% 7 = 0 then null else (N * 1.5)::text end as F, "
               "repeat(md5(N::text), case when N = %d then 40000 else 1 end) as T "
               "from generate_series(1, %d) as S(N) order by N" % (15000, 30000))
        self.uitool(self.copy_all(sql, self.path("all.txt")) + 'quit\n', "run")
        with open(self.path("all.txt"), "rb") as handle:
            copied = handle.read()
        expected = ("n\tf\tt\r\n" +
                    "".join("\t".join(row) + "\r\n" for row in psql_rows(sql))).encode("utf-8")
        self.assertGreater(len(expected), 2 << 20)
        self.assertEqual(copied, expected)

    def test_edits_posted_by_key_and_refused_when_ambiguous(self):
        dup = '"%s"."SQLD_%d"' % (self.schema, os.getpid())
        psql("drop table if exists %s" % dup)
        psql("create table %s (A integer, B varchar(10))" % dup)
        psql("insert into %s values (1, 'a'), (1, 'a'), (2, 'b')" % dup)
        self.addCleanup(psql, "drop table if exists %s" % dup)
        q = " Query"
        self.uitool(
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait "{q}"\n'
            'set "{q}" edtSql select ID, NAME, NOTE from {t} order by ID\n'
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            'dump "{q}" {before}\n'
            'cell "{q}" SqlGrid 0 1 uno\n'
            'gridclick "{q}" SqlGrid cell 2 0\n'
            'click "{q}" nbInsert\n'
            'cell "{q}" SqlGrid 3 0 4\n'
            'cell "{q}" SqlGrid 3 1 four\n'
            'cell "{q}" SqlGrid 3 2\n'
            'gridclick "{q}" SqlGrid cell 1 0\n'
            'click "{q}" nbDelete\n'
            'clip pasted\n'
            'gridclick "{q}" SqlGrid cell 1 2\n'
            'menu "{q}" SqlGrid/Paste\n'
            'dump "{q}" {edited}\n'
            'click "{q}" nbPost\n'
            'dump "{q}" {posted}\n'
            'set "{q}" edtSql select A, B from {dup} order by A\n'
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            'cell "{q}" SqlGrid 2 1 bb\n'
            'cell "{q}" SqlGrid 0 1 z\n'
            'click "{q}" nbPost\n'
            'dump "{q}" {refused}\n'
            'set "{q}" edtSql select count(*) from {dup}\n'
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            'dump "{q}" {readonly}\n'
            'quit\n'.format(m=MAIN, q=q, t=self.qualified, dup=dup,
                            **{name: self.path(name + ".json") for name in
                               ("before", "edited", "posted", "refused", "readonly")}), "run")
        before = self.dump("before.json")
        self.assertTrue(self.widget(before, "nbInsert")["enabled"])
        self.assertFalse(self.widget(before, "nbPost")["enabled"])
        # NULL shows as "(null)"; an editor closed empty on a NULL leaves it NULL.
        self.assertEqual(self.widget(self.dump("edited.json"), "SqlGrid")["cells"],
                         [["1", "uno", "first line"], ["3", "(null)", "pasted"],
                          ["4", "four", "(null)"]])
        self.assertFalse(self.widget(self.dump("posted.json"), "nbPost")["enabled"])
        self.assertEqual(psql_rows("select ID, NAME, NOTE from %s order by ID" % self.qualified,
                                   null="(null)"),
                         [["1", "uno", "first line"], ["3", "(null)", "pasted"],
                          ["4", "four", "(null)"]])
        # Without a key every original value finds the row: two equal rows refuse the change,
        # and nothing of the same Post is applied.
        refused = self.dump("refused.json")
        panel = self.widget(refused, "SqlStatusPanel")
        self.assertEqual(panel["color"], "#ff0000")
        self.assertIn("2 rows", panel["text"])
        self.assertTrue(self.widget(refused, "nbPost")["enabled"])
        self.assertEqual(psql_rows("select A, B from %s order by A, B" % dup),
                         [["1", "a"], ["1", "a"], ["2", "b"]])
        readonly = self.dump("readonly.json")
        for name in ("nbInsert", "nbDelete", "nbEdit", "nbPost"):
            self.assertFalse(self.widget(readonly, name)["enabled"], name)

    def test_sql_files_their_list_view_table_data_and_logoff(self):
        old = self.path("old.sql")
        with open(old, "w", encoding="utf-8") as handle:
            handle.write("select 42 as ANSWER\n")
        new = self.path("new.sql")
        with open(new, "w", encoding="utf-8") as handle:
            handle.write("select 1\n")
        saved = self.path("saved.sql")
        self.set_registry("Software\\Tarvolin\\Brannoch\\SqlFileList", File1=old)
        result = self.uitool(
            self.start() +
            'menu "{m}" btnQuery/{old}\n'
            'wait " old.sql"\n'
            'dump " old.sql" {oldd}\n'
            'answer OK {new}\n'
            'menu "{m}" File/Open Sql File\n'
            'wait " new.sql"\n'
            'set " new.sql" edtSql select ID from T\\nwhere ID = 1;\n'
            'answer OK {saved}\n'
            'click " new.sql" tbSave\n'
            'pick "{m}" cbbSchema {schema}\n'
            'tree "{m}" tvDB {schema}/Tables/{table}\n'
            'menu "{m}" tvDB/View Table Data\n'
            'wait " select *"\n'
            'dump " select *" {view}\n'
            'dump "{m}" {main}\n'
            'menu "{m}" Database/Logoff\n'
            'wait "Brannoch -- Not Logged On"\n'
            'gone " old.sql"\n'
            'gone " select *"\n'
            'dump "Brannoch -- Not Logged On" {off}\n'
            'quit\n'.format(m=MAIN, old=old, new=new, saved=saved, schema=self.schema, table=self.table,
                            oldd=self.path("old.json"), view=self.path("view.json"),
                            main=self.path("main.json"), off=self.path("off.json")), "run")
        self.assertIn(["MSG", 'Sql File "%s" Saved' % saved], self.events(result))
        with open(saved, "rb") as handle:
            self.assertEqual(handle.read(), b"select ID from T\nwhere ID = 1;")
        editor = self.widget(self.dump("old.json"), "edtSql")
        self.assertEqual(editor["text"], "select 42 as ANSWER\n")
        self.assertEqual((editor["lexer"], editor["readOnly"]), ("SQL", False))
        view = self.dump("view.json")
        self.assertEqual(view["title"], ' select * from %s' % self.qualified)
        grid = self.widget(view, "SqlGrid")
        self.assertEqual([row[:2] for row in grid["cells"]],
                         [row[:2] for row in psql_rows("select ID, NAME from %s" % self.qualified,
                                                       null="(null)")])
        tabs = self.widget(self.dump("main.json"), "pgcChild")
        self.assertEqual(tabs["items"], [" old.sql", " new.sql", view["title"]])
        self.assertFalse(self.widget(self.dump("off.json"), "pgcChild")["visible"])
        store = self.registry()["Software\\Tarvolin\\Brannoch\\SqlFileList"]
        self.assertEqual([store["File1"], store["File2"], store["File3"]], [saved, new, old])

    def test_large_result_widths_alignment_and_null(self):
        # The first screen holds keys 1 to 30; the rows scrolled to at the end hold six digits,
        # and no value on the screen is cut ("9..."). Numbers (integer and decimal) stand to the
        # right, texts to the left; NULL reads "(null)" in grey italics, an empty text reads empty.
        rows = 100000
        sql = ("select N as K, N * 1.5 as D, case N %% 3 when 0 then null when 1 then '' "
               "else 'text' end as T from generate_series(1, %d) as S(N) order by N" % rows)
        self.uitool(
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'set " Query" edtSql {sql}\n'
            'click " Query" tbRun\n'
            'click " Query" btnWrap\n'
            'dump " Query" {first}\n'
            'gridclick " Query" SqlGrid row {last}\n'
            'dump " Query" {end}\n'
            'quit\n'.format(m=MAIN, sql=sql, last=rows - 1, first=self.path("first.json"),
                            end=self.path("end.json")), "run", timeout=120)
        first = self.widget(self.dump("first.json"), "SqlGrid")
        end = self.widget(self.dump("end.json"), "SqlGrid")
        self.assertEqual(len(end["cells"]), rows)
        self.assertEqual(end["shownRows"][-1][0], rows - 1)
        for grid in (first, end):
            self.assertGreater(len(grid["shownRows"]), 1)
            for row, cells in grid["shownRows"]:
                n = row + 1
                null = n % 3 == 0
                self.assertEqual([cell["text"] for cell in cells],
                                 [str(n), "%.1f" % (n * 1.5),
                                  "(null)" if null else "" if n % 3 == 1 else "text"])
                self.assertEqual([cell["align"] for cell in cells], ["right", "right", "left"])
                self.assertEqual(cells[2]["italic"], null)
                self.assertEqual(cells[2]["color"] != cells[0]["color"], null)
        self.assertEqual(end["cells"][2], ["3", "4.5", "(null)"])

    def test_a_statement_typed_over_the_whole_text_runs(self):
        # Select All (the keys or the editor's menu), then a new statement typed in its place:
        # Run runs the new text, not the selection that typing replaced.
        for index, select_all in enumerate(('key " Query" Ctrl+A\n',
                                            'menu " Query" edtSql/Select All\n')):
            name = "typed%d" % index
            self.uitool(
                self.start() + (
                    'menu "{m}" File/Sql Query\n'
                    'wait " Query"\n'
                    'type " Query" edtSql select 1 as one\n'
                    'key " Query" F5\n'
                    'click " Query" btnWrap\n' + select_all +
                    'type " Query" edtSql update {t} set NAME = \'{n}\' where ID < 3\n'
                    'key " Query" F5\n'
                    'until " Query" memInfo 2 Affected*\n'
                    'dump " Query" {info}\n'
                    'quit\n').format(m=MAIN, t=self.qualified, n=name,
                                      info=self.path("info.json")), "run")
            self.assertEqual(self.widget(self.dump("info.json"), "edtSql")["text"],
                             "update %s set NAME = '%s' where ID < 3" % (self.qualified, name))
            self.assertEqual(psql_rows("select ID, NAME from %s order by ID" % self.qualified),
                             [["1", name], ["2", name], ["3", ""]])

    def test_closing_a_window_or_logging_off_asks_about_typed_text(self):
        question = "Save changed Sql text now?\\nQuery"
        # Cancel keeps the window (and the logon); No lets the text go and the window close.
        result = self.uitool(
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'type " Query" edtSql select 1 as A\n'
            'answer Cancel\n'
            'menu "{m}" Window/Close\n'
            'heard ASK {q} Cancel\n'
            'dump " Query" {closing}\n'
            'answer No\n'
            'menu "{m}" Window/Close\n'
            'gone " Query"\n'
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'type " Query" edtSql select 2 as B\n'
            'answer Cancel\n'
            'menu "{m}" Database/Logoff\n'
            'heard ASK {q} Cancel\n'
            'dump " Query" {logoff}\n'
            'dump "{m}" {main}\n'
            'answer No\n'
            'menu "{m}" Database/Logoff\n'
            'gone " Query"\n'
            'wait "Brannoch -- Not Logged On"\n'
            'quit\n'.format(m=MAIN, q=question, closing=self.path("closing.json"),
                            logoff=self.path("logoff.json"), main=self.path("main.json")), "run")
        asked = [event[1:] for event in self.events(result) if event[0] == "ASK"]
        self.assertEqual(asked, [[question, answer]
                                 for answer in ("Cancel", "No", "Cancel", "No")])
        self.assertEqual(self.widget(self.dump("closing.json"), "edtSql")["text"], "select 1 as A")
        self.assertEqual(self.widget(self.dump("logoff.json"), "edtSql")["text"], "select 2 as B")
        main = self.dump("main.json")
        self.assertNotEqual(main["title"], "Brannoch -- Not Logged On")
        self.assertTrue(self.action(main, "Database/Logoff")["enabled"])

    def test_escape_on_the_query_page_asks_about_typed_text(self):
        saved = self.path("page.sql")
        question = "Save changed Sql text now?\\nSource"
        # Cancel keeps the page; Yes saves the query through the save dialog, then closes it.
        result = self.uitool(
            self.start() +
            'menu "{m}" File/Export Query To File\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat CSV\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Source"\n'
            'type "Source" edtSql select 3 as C\n'
            'answer Cancel\n'
            'key "Source" Escape\n'
            'heard ASK {q} Cancel\n'
            'dump "Source" {kept}\n'
            'answer Yes\n'
            'answer OK {saved}\n'
            'key "Source" Escape\n'
            'gone "Source"\n'
            'quit\n'.format(m=MAIN, q=question, kept=self.path("kept.json"), saved=saved),
            "run")
        events = self.events(result)
        asked = [event[1:] for event in events if event[0] == "ASK"]
        self.assertEqual(asked, [[question, answer]
                                 for answer in ("Cancel", "Yes")])
        kept = self.dump("kept.json")
        self.assertTrue(kept["visible"])
        self.assertEqual(self.widget(kept, "edtSql")["text"], "select 3 as C")
        self.assertIn(["MSG", 'Sql File "%s" Saved' % saved], events)
        with open(saved, "rb") as handle:
            self.assertEqual(handle.read(), b"select 3 as C")

    def test_exit_asks_about_unsaved_sql_text(self):
        loaded = self.path("kept.sql")
        with open(loaded, "w", encoding="utf-8") as handle:
            handle.write("select 42 as ANSWER\n")
        saved = self.path("saved.sql")
        question = "Save changed Sql text now?\\nQuery"
        # Cancel keeps the program and the text; Yes saves through the save dialog, then ends.
        # A window whose text is as loaded asks nothing.
        result = self.uitool(
            self.start() +
            'answer OK {loaded}\n'
            'menu "{m}" File/Open Sql File\n'
            'wait " kept.sql"\n'
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'set " Query" edtSql select 1 as A\n'
            'answer Cancel\n'
            'menu "{m}" File/Exit\n'
            'heard ASK {q} Cancel\n'
            'dump " Query" {kept}\n'
            'answer Yes\n'
            'answer OK {saved}\n'
            'quit\n'.format(m=MAIN, loaded=loaded, saved=saved, q=question,
                            kept=self.path("kept.json")), "run")
        asked = [event for event in self.events(result) if event[0] == "ASK"]
        self.assertEqual(asked, [["ASK", "Save changed Sql text now?\\nQuery", "Cancel"],
                                 ["ASK", "Save changed Sql text now?\\nQuery", "Yes"]])
        self.assertEqual(self.widget(self.dump("kept.json"), "edtSql")["text"], "select 1 as A")
        self.assertIn(["MSG", 'Sql File "%s" Saved' % saved], self.events(result))
        with open(saved, "rb") as handle:
            self.assertEqual(handle.read(), b"select 1 as A")
        # No lets the text go; a save dialog left without a file keeps the program open.
        result = self.uitool(
            self.start() +
            'menu "{m}" File/Sql Query\n'
            'wait " Query"\n'
            'set " Query" edtSql select 2 as B\n'
            'answer Yes\n'
            'answer Cancel\n'
            'menu "{m}" File/Exit\n'
            'heard FILE Save Sql Cancel\n'
            'wait " Query"\n'
            'answer No\n'
            'quit\n'.format(m=MAIN), "run")
        events = self.events(result)
        self.assertEqual([event[2] for event in events if event[0] == "ASK"], ["Yes", "No"])
        self.assertEqual([event for event in events if event[0] == "FILE"],
                         [["FILE", "Save Sql", "Cancel"]])
        self.assertNotIn("MSG", [event[0] for event in events])

    def test_a_double_click_on_a_table_shows_its_rows_in_the_chosen_font(self):
        # The tree's double-click is View Table Data; the grid's Font entry asks the font
        # dialog, and a cancelled dialog keeps the font.
        result = self.uitool(
            self.start() +
            'pick "{m}" cbbSchema {schema}\n'
            'dblclick "{m}" tvDB {schema}/Tables/{table}\n'
            'wait " select *"\n'
            'answer OK DejaVu Serif,21\n'
            'menu " select *" SqlGrid/Font\n'
            'dump " select *" {chosen}\n'
            'answer Cancel\n'
            'menu " select *" SqlGrid/Font\n'
            'dump " select *" {kept}\n'
            'shot " select *" {shot}\n'
            'quit\n'.format(m=MAIN, schema=self.schema, table=self.table,
                            chosen=self.path("chosen.json"), kept=self.path("kept.json"),
                            shot=self.shot("sql_window_grid_font")), "run")
        self.assertEqual([event for event in self.events(result) if event[0] == "FONT"],
                         [["FONT", "Font", "DejaVu Serif,21"], ["FONT", "Font", "Cancel"]])
        chosen = self.dump("chosen.json")
        self.assertEqual(chosen["title"], " select * from %s" % self.qualified)
        grid = self.widget(chosen, "SqlGrid")
        self.assertEqual(grid["cells"], psql_rows("select ID, NAME, NOTE, upper(encode(DATA, 'hex')) "
                                                  "from %s" % self.qualified, null="(null)"))
        self.assertEqual(grid["font"], "DejaVu Serif,21")
        self.assertEqual(self.widget(self.dump("kept.json"), "SqlGrid")["font"], "DejaVu Serif,21")


if __name__ == "__main__":
    unittest.main()
