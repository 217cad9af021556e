"""What only a real X display with a window manager and real input (xdotool) shows: the SQL
grid's menu on a right-click and its Ctrl+A, Ctrl+C and Ctrl+V, the first letters typed on a
page reaching its first field, the Alt letters of the main window, the logon form's focus, where
windows open again under a window manager's frames, the main window at 150 % and the tree's
pane widened by its splitter."""
import os
import unittest

from uitool_support import RealDisplay
from test_db_sql_window import START, psql_rows
from test_db_windows import DSN, DatabaseWindowCase, psql
from test_db_wizard_runs import MAIN, open_wizard

Q = " Query"


class RealInput(DatabaseWindowCase):
    def setUp(self):
        super().setUp()
        RealDisplay.for_case(self)

    def test_sql_grid_menu_on_a_right_click_and_its_keys(self):
        schema = "XIN_%d" % os.getpid()
        table = '"%s"."T"' % schema
        psql('drop schema if exists "%s" cascade' % schema)
        psql('create schema "%s"' % schema)
        self.addCleanup(psql, 'drop schema if exists "%s" cascade' % schema)
        psql("create table %s (ID integer primary key, NAME varchar(20))" % table)
        psql("insert into %s values (1, 'one'), (2, 'two'), (3, 'three')" % table)
        sql = "select ID, NAME from %s order by ID" % table
        result = self.uitool(
            START.format(dsn=DSN) +
            'menu "{m}" File/Sql Query\n'
            'wait "{q}"\n'
            'set "{q}" edtSql {sql}\n'
            'click "{q}" tbRun\n'
            'click "{q}" btnWrap\n'
            # A cell clicked, then the menu of a right-click on it: Copy takes that cell.
            'xclick "{q}" SqlGrid cell 1 1\n'
            'xclick "{q}" SqlGrid right cell 1 1\n'
            'xmenu pmGrid Copy\n'
            'sleep 300\n'
            'clipsave {cell}\n'
            # Select All and Ctrl+C take everything under a header line.
            'xkey "{q}" ctrl+a\n'
            'xkey "{q}" ctrl+c\n'
            'sleep 300\n'
            'clipsave {all}\n'
            # Ctrl+V puts the clipboard's text into the current cell.
            'clip pasted\n'
            'xclick "{q}" SqlGrid cell 2 1\n'
            'xkey "{q}" ctrl+v\n'
            'sleep 300\n'
            'dump "{q}" {grid}\n'
            'xclick "{q}" SqlGrid right cell 0 0\n'
            'xmenu pmGrid Font\n'
            'sleep 300\n'
            'quit\n'.format(m=MAIN, q=Q, sql=sql, cell=self.path("cell.txt"),
                            all=self.path("all.txt"), grid=self.path("grid.json")), "run",
            timeout=60)
        with open(self.path("cell.txt"), "rb") as handle:
            self.assertEqual(handle.read(), b"two")
        with open(self.path("all.txt"), "rb") as handle:
            expected = "id\tname\r\n" + "".join("\t".join(row) + "\r\n" for row in psql_rows(sql))
            self.assertEqual(handle.read(), expected.encode("utf-8"))
        cells = self.widget(self.dump("grid.json"), "SqlGrid")["cells"]
        self.assertEqual(cells, [["1", "one"], ["2", "two"], ["3", "pasted"]])
        self.assertIn("FONT", [event[0] for event in self.events(result)])

    def test_typed_keys_reach_the_fields_and_alt_letters_their_places(self):
        result = self.uitool((
            START.format(dsn=DSN) +
            # Alt+H opens Help, not the schema list.
            'xkey "{m}" alt+h\n'
            'xmenu Help1 Show Log\n'
            'wait "Log"\n'
            'key "Log" Escape\n'
            'gone "Log"\n'
            # The query page takes the first letters typed.
            + open_wizard("Export Query To File", "CSV") +
            'xkey "Source" s e l e c t space 1\n'
            'sleep 300\n'
            'dump "Source" {query}\n'
            'key "Source" Escape\n'
            'gone "Source"\n'
            # The logon form of a known user waits for the password.
            'menu "{m}" Database/Logoff\n'
            'wait "Brannoch -- Not Logged On"\n'
            'menu "Brannoch -- Not Logged On" Database/Logon\n'
            'wait "Logon - Brannoch"\n'
            'sleep 300\n'
            'dump "Logon - Brannoch" {logon}\n'
            'xkey "Logon - Brannoch" s e c r e t Return\n'
            'wait "Brannoch -- db2inst1@*"\n'
            'quit\n').format(m=MAIN, query=self.path("query.json"),
                              logon=self.path("logon.json")), "run", timeout=60)
        self.assertIn(["SHOW", "Log"], self.events(result))
        query = self.dump("query.json")
        self.assertEqual(query["focus"], "edtSql")
        self.assertEqual(self.widget(query, "edtSql")["text"], "select 1")
        # Typed into the query page's highlighting SQL editor.
        self.assertEqual(self.widget(query, "edtSql")["lexer"], "SQL")
        logon = self.dump("logon.json")
        self.assertEqual(self.widget(logon, "edtUsername")["text"], "db2inst1")
        self.assertEqual(logon["focus"], "edtPassword")

    def test_windows_open_where_they_were_left(self):
        script = START.format(dsn=DSN) + 'dump "{m}" {first}\n'.format(
            m=MAIN, first=self.path("main_first.json"))
        for index in range(3):
            script += (open_wizard("Export Table To File", "CSV") +
                       'framed "Source"\n'
                       'dump "Source" {path}\n'
                       'key "Source" Escape\n'
                       'gone "Source"\n').format(path=self.path("wizard%d.json" % index))
        script += ('xdrag "{m}" splMain 150 0\n'
                   'sleep 300\n'
                   'dump "{m}" {main}\n'
                   'quit\n').format(m=MAIN, main=self.path("main.json"))
        self.uitool(script, "run", timeout=90)
        frames = [self.dump("wizard%d.json" % index)["frame"] for index in range(3)]
        # With no place remembered the first wizard opens over the middle of the main window
        # (a frame the window manager adds later moves it by a title bar at most).
        main = self.dump("main_first.json")["frame"]
        for axis in (0, 1):
            self.assertAlmostEqual(frames[0][axis] + frames[0][axis + 2] / 2,
                                   main[axis] + main[axis + 2] / 2, delta=40,
                                   msg="wizard %s, main window %s" % (frames[0], main))
        # The window manager adds a title bar: the place saved is the place shown again.
        self.assertGreater(frames[0][3], self.dump("wizard0.json")["client"][3])
        self.assertEqual(frames[1], frames[0])
        self.assertEqual(frames[2], frames[0])
        self.assertGreaterEqual(self.widget(self.dump("main.json"), "pnlBg")["geometry"][2],
                                233 + 120)

    def test_main_window_fits_the_screen_at_150_percent(self):
        self.env["QT_SCALE_FACTOR"] = "1.5"
        self.uitool(START.format(dsn=DSN) +
                    'sleep 500\n'
                    'dump "{m}" {main}\n'
                    'shot "{m}" {shot}\n'
                    'quit\n'.format(m=MAIN, main=self.path("main.json"),
                                    shot=self.shot("main_window_150_real_display")), "run",
                    timeout=60)
        main = self.dump("main.json")
        x, y, width, height = main["frame"]
        left, top, screen_width, screen_height = main["screen"]
        # A frame border of one device pixel rounds to a pixel either way at this scale.
        self.assertGreaterEqual(x, left - 1, main)
        self.assertGreaterEqual(y, top - 1, main)
        self.assertLessEqual(x + width, left + screen_width + 1, main)
        self.assertLessEqual(y + height, top + screen_height + 1, main)
        self.assertGreater(height, main["client"][3], main)


if __name__ == "__main__":
    unittest.main()
