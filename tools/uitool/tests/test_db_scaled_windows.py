"""The windows on a 1,366 x 900 screen at 100 % and at 150 % scaling, driven through uitool
against the test database: the logon form, the start dialog, the main window and every page of a
query export with a long query stay inside the screen's free area with their buttons on it. A PNG
of each window at both scales is kept under <build>/screenshots/; the labels' Alt letters move
to their fields; the file the run wrote is read back with Python's csv module."""
import csv
import json
import os
import unittest

from test_db_windows import DatabaseWindowCase, DSN, LOGON_STANDARD

MAIN = "Brannoch -- *"
LOGON = "Logon - Brannoch"
START = "Start a task - Brannoch"
# Longer than a run page's line: it once widened that page past the screen.
LONG_QUERY = ('select "ID", "CUSTOMER", "AMOUNT", "ORDER_DATE", "CREATED" from "SALES"."ORDERS" '
              'where "ID" > 0 and "CUSTOMER" is not null order by "ID"')


class ScaledWindows(DatabaseWindowCase):
    def on_screen(self, scale):
        config = self.path("screen.json")
        with open(config, "w", encoding="utf-8") as handle:
            json.dump({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": 1366,
                                    "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96,
                                    "dpr": 1}]}, handle)
        self.env["QT_QPA_PLATFORM"] = "offscreen:configfile=" + config
        self.env["QT_SCALE_FACTOR"] = scale

    def assert_inside(self, dump, what):
        sx, sy, sw, sh = dump["screen"]
        x, y, w, h = dump["frame"]
        self.assertTrue(sx <= x and sy <= y and x + w <= sx + sw and y + h <= sy + sh,
                        "%s: window %s, screen %s" % (what, dump["frame"], dump["screen"]))
        for widget in dump["widgets"]:
            if widget["class"] != "QPushButton" or not widget["visible"]:
                continue
            bx, by, bw, bh = widget["geometry"]
            self.assertTrue(bx >= 0 and by >= 0 and bx + bw <= w and by + bh <= h,
                            "%s: button %s at %s" % (what, widget["name"], widget["geometry"]))

    def test_windows_and_wizard_pages_stay_on_the_screen_at_both_scales(self):
        for scale, suffix in (("1", "100"), ("1.5", "150")):
            with self.subTest(scale=scale):
                self.on_screen(scale)
                out = self.path("long_%s.csv" % suffix)
                pages = [LOGON, START, MAIN, "Source", "Target", "Summary", "Convert"]
                names = {page: self.path("%s_%s.json" % (index, suffix))
                         for index, page in enumerate(pages)}
                shots = {page: self.shot("scaled_%s_%s" % (shot, suffix))
                         for page, shot in zip(pages, ("logon", "start", "main", "query_source",
                                                       "csv_target", "summary", "convert"))}

                def look(page):
                    return 'dump "{0}" {1}\nshot "{0}" {2}\n'.format(page, names[page],
                                                                     shots[page])

                logon = LOGON_STANDARD.format(dsn=DSN).replace(
                    'click "%s" btnConnect\n' % LOGON,
                    look(LOGON) + 'click "%s" btnConnect\n' % LOGON)
                self.uitool((
                    logon +
                    'wait "{start}"\n' + look(START) +
                    'key "{start}" Escape\n'
                    'gone "{start}"\n' + look(MAIN) +
                    'menu "{m}" File/Export Query To File\n'
                    'wait "Select Convert Type"\n'
                    'pick "Select Convert Type" rgTargetFormat CSV\n'
                    'click "Select Convert Type" btnNext\n'
                    'wait "Source"\n'
                    'set "Source" edtSql {query}\n'
                    'click "Source" btnGetFields\n' + look("Source") +
                    'click "Source" btnNext\n'
                    'wait "Target"\n'
                    'set "Target" edtDataFile {out}\n' + look("Target") +
                    # The labels' letters move to their fields.
                    'key "Target" Alt+E\n'
                    'dump "Target" {alt_e}\n'
                    'key "Target" Alt+Q\n'
                    'dump "Target" {alt_q}\n'
                    'key "Target" Alt+F\n'
                    'dump "Target" {alt_f}\n' +
                    'click "Target" btnNext\n'
                    'wait "Summary"\n' + look("Summary") +
                    'click "Summary" btnNext\n'
                    'wait "Convert"\n'
                    'answer No\n' + look("Convert") +
                    'click "Convert" btnClose\n'
                    'gone "Convert"\n'
                    'quit\n').format(start=START, m=MAIN, query=LONG_QUERY, out=out,
                                     alt_e=self.path("alt_e.json"), alt_q=self.path("alt_q.json"),
                                     alt_f=self.path("alt_f.json")), "run")
                self.assertEqual([self.dump(name + ".json")["focus"]
                                  for name in ("alt_e", "alt_q", "alt_f")],
                                 ["cbbEncoding", "cbbQuote", "edtDataFile"])
                dump = self.dump(names["Target"])
                self.assertEqual([self.widget(dump, name)["text"]
                                  for name in ("Label3", "lblEncoding", "Label5")],
                                 ["Filename:", "Encoding:", "Quoted By:"])
                for page in pages:
                    self.assert_inside(self.dump(names[page]), page + " at " + scale)
                with open(out, newline="", encoding="utf-8") as handle:
                    rows = list(csv.reader(handle, quotechar="'"))  # the page's own quote
                self.assertEqual(rows[0][:2], ["ID", "CUSTOMER"])
                self.assertEqual([row[1] for row in rows[1:]],
                                 ["Alpha", "Müller & Söhne", "Nulls"])

    def test_the_folder_pages_of_a_many_table_wizard_stay_on_the_screen_at_150(self):
        self.on_screen("1.5")
        os.makedirs(self.path("books"))
        pages = ["Open Source", "Target", "Map", "Summary"]
        names = {page: self.path("many_%d.json" % index) for index, page in enumerate(pages)}
        shots = {page: self.shot("scaled_many_%s_150" % page.replace(" ", "_").lower())
                 for page in pages}

        def look(page):
            return 'dump "{0}" {1}\nshot "{0}" {2}\n'.format(page, names[page], shots[page])

        self.uitool((
            LOGON_STANDARD.format(dsn=DSN) +
            'wait "{start}"\n'
            'key "{start}" Escape\n'
            'gone "{start}"\n'
            'menu "{m}" File/Export Tables To Files\n'
            'wait "Select Convert Type"\n'
            'pick "Select Convert Type" rgTargetFormat Excel\n'
            'click "Select Convert Type" btnNext\n'
            'wait "Open Source"\n'
            'pick "Open Source" cbbSourceSchema SALES\n' + look("Open Source") +
            'click "Open Source" btnNext\n'
            'wait "Target"\n'
            'set "Target" edtDataFolder {out}\n' + look("Target") +
            'click "Target" btnNext\n'
            'wait "Map"\n' + look("Map") +
            'click "Map" btnNext\n'
            'wait "Summary"\n' + look("Summary") +
            'key "Summary" Escape\n'
            'gone "Summary"\n'
            'quit\n').format(start=START, m=MAIN, out=self.path("books")), "run")
        for page in pages:
            self.assert_inside(self.dump(names[page]), page)


if __name__ == "__main__":
    unittest.main()
