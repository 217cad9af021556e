"""The create-table dialog against the test database, driven through uitool: every validation
in its order with its cell selected, the Not Null rule, View SQL and View Form, OK creating the
table and its index (read back with psql), a statement error, and the viewing dialog of an
existing table with the field-type modes."""
import os
import unittest

from test_db_windows import DatabaseWindowCase, DSN, psql
from test_db_sql_window import MAIN, START

DIALOG = "Create Table"
VIEW = "Table Structure"  # View Table Struct shows the same dialog
SCHEMA = "NEWT_%d" % os.getpid()


class CreateTable(DatabaseWindowCase):
    def setUp(self):
        super().setUp()
        self.table = "NEWT_%d" % os.getpid()
        # A schema of its own: tests running beside this one list the tables of the shared ones.
        psql('drop schema if exists "%s" cascade' % SCHEMA)
        psql('create schema "%s"' % SCHEMA)
        self.addCleanup(psql, 'drop schema if exists "%s" cascade' % SCHEMA)

    def open_dialog(self):
        return (START.format(dsn=DSN) +
                'pick "{m}" cbbSchema {s}\n'
                'tree "{m}" tvDB {s}/Tables\n'
                'menu "{m}" tvDB/Create Table\n'
                'wait "{d}"\n').format(m=MAIN, d=DIALOG, s=SCHEMA)

    def test_validations_not_null_rule_sql_view_and_create(self):
        steps = [
            # (script lines, the message OK shows, dump name or None)
            ('', "Please input Table Name", None),
            ('set "{d}" edtTableName {t}\n', "No Field, Please add", None),
            ('click "{d}" btnInsertColumn\nclick "{d}" btnInsertColumn\n',
             "Please input Field Name, Row: 1", "name"),
            ('cell "{d}" grdColumns 0 0 ID\ncell "{d}" grdColumns 1 0 ID\n'
             'cell "{d}" grdColumns 0 1 integer\n',
             "Please select Data Type, Row: 2", "type"),
            ('cell "{d}" grdColumns 1 1 clob\ncell "{d}" grdColumns 1 4 1\n',
             "can not set primary key to data type clob", "lob"),
            ('cell "{d}" grdColumns 1 1 varchar(40)\n',
             'Duplicate column name "ID" at row 1 and row 2', "duplicate"),
            ('cell "{d}" grdColumns 1 0 NOTE\npick "{d}" pcTable Indexes\n'
             'click "{d}" btnInsertIndex\n',
             "Please input Index Name, Row: 1", "index"),
            ('cell "{d}" grdIndexes 0 0 IX_NOTE\n', "Please input Columns, Row: 1", "columns"),
        ]
        script = self.open_dialog() + 'shot "{d}" {shot}\n'
        for lines, message, dump in steps:
            script += lines + 'click "{d}" OKBtn\n'
            if dump:
                script += 'dump "{d}" %s\n' % self.path(dump + ".json")
        script += (
            # Unticking Not Null unticks Primary Key and Auto Increament of the row.
            'cell "{d}" grdIndexes 0 1 NOTE\n'
            'pick "{d}" pcTable Columns\n'
            'cell "{d}" grdColumns 0 3 1\n'
            'cell "{d}" grdColumns 0 4 1\n'
            'cell "{d}" grdColumns 0 5 1\n'
            'cell "{d}" grdColumns 0 3 0\n'
            'dump "{d}" {unticked}\n'
            'cell "{d}" grdColumns 0 3 1\n'
            'cell "{d}" grdColumns 0 4 1\n'
            'pick "{d}" pcTable Indexes\n'
            'shot "{d}" {indexshot}\n'
            'menu "{d}" btnChangeView/View SQL\n'
            'dump "{d}" {sql}\n'
            'shot "{d}" {sqlshot}\n'
            'menu "{d}" btnChangeView/View Form\n'
            'click "{d}" OKBtn\n'
            'wait "Sql Message"\n'
            'dump "Sql Message" {message}\n'
            'shot "Sql Message" {messageshot}\n'
            'click "Sql Message" btnClose\n'
            'gone "{d}"\n'
            'sleep 300\n'
            'dump "{m}" {main}\n'
            'quit\n')
        result = self.uitool(script.format(
            m=MAIN, d=DIALOG, t=self.table, shot=self.shot("create_table_columns"),
            unticked=self.path("unticked.json"), indexshot=self.shot("create_table_indexes"),
            sql=self.path("sql.json"), sqlshot=self.shot("create_table_sql"),
            message=self.path("message.json"), messageshot=self.shot("sql_message"),
            main=self.path("main.json")), "run")
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        self.assertEqual(messages, [message for _, message, _ in steps])
        cells = {name: self.widget(self.dump(name + ".json"), grid)["currentCell"]
                 for name, grid in (("name", "grdColumns"), ("type", "grdColumns"),
                                    ("duplicate", "grdColumns"), ("index", "grdIndexes"),
                                    ("columns", "grdIndexes"))}
        self.assertEqual(cells, {"name": [0, 0], "type": [1, 1], "duplicate": [1, 0],
                                 "index": [0, 0], "columns": [0, 1]})
        # The refused primary key is unticked, the rest of the design stays.
        lob = self.widget(self.dump("lob.json"), "grdColumns")["cells"]
        self.assertEqual(lob[1][:5], ["ID", "clob", "", 0, 0])
        self.assertEqual(self.widget(self.dump("unticked.json"), "grdColumns")["cells"][0][3:],
                         [0, 0, 0])
        view = self.widget(self.dump("sql.json"), "synSql")
        self.assertEqual((view["lexer"], view["readOnly"]), ("SQL", True))
        sql = view["text"]
        self.assertIn('create table "%s"."%s"' % (SCHEMA, self.table), sql)
        self.assertIn("IX_NOTE", sql)
        message = self.dump("message.json")
        self.assertEqual(self.widget(message, "txtMessage")["text"], "Table created.")
        self.assertEqual(self.widget(message, "txtMessage")["color"], "#000000")
        self.assertEqual(self.widget(message, "edtSql")["text"].replace("\r\n", "\n"),
                         sql.replace("\r\n", "\n"))
        self.assertEqual(self.widget(message, "edtSql")["lexer"], "SQL")
        self.assertIn(SCHEMA + "/Tables/" + self.table,
                      self.widget(self.dump("main.json"), "tvDB")["nodes"])
        columns = psql("select column_name || ' ' || data_type || ' ' || is_nullable from "
                       "information_schema.columns where table_schema = '%s' and "
                       "table_name = '%s' order by ordinal_position" % (SCHEMA, self.table))
        # The new index is UNIQUE (the first kind): its single column becomes NOT NULL.
        self.assertEqual(columns.splitlines(),
                         ["ID integer NO", "NOTE character varying NO"])
        self.assertEqual(psql("select count(*) from information_schema.table_constraints where "
                              "table_schema = '%s' and table_name = '%s' and "
                              "constraint_type = 'PRIMARY KEY'" % (SCHEMA, self.table)), "1")
        self.assertRegex(psql("select indexdef from pg_indexes where schemaname = '%s' "
                                        "and tablename = '%s' and indexname ilike 'IX_NOTE%%'"
                                        % (SCHEMA, self.table)), r'^CREATE UNIQUE INDEX .*\("NOTE"\)$')

    def test_a_statement_error_keeps_the_design(self):
        psql('create table "%s"."%s" (A integer)' % (SCHEMA, self.table))
        result = self.uitool(
            self.open_dialog() +
            'set "{d}" edtTableName {t}\n'
            'click "{d}" btnInsertColumn\n'
            'cell "{d}" grdColumns 0 0 B\n'
            'cell "{d}" grdColumns 0 1 integer\n'
            'click "{d}" OKBtn\n'
            'sleep 1000\n'
            'dump "{d}" {after}\n'
            'click "{d}" CancelBtn\n'
            'gone "{d}"\n'
            'quit\n'.format(d=DIALOG, t=self.table, after=self.path("after.json")), "run")
        shown = [event[1] for event in self.events(result) if event[0] == "SHOW"]
        self.assertNotIn("Sql Message", shown)
        # A name that exists is the user's to change: a plain message, not the report.
        self.assertNotIn("Error Message", shown)
        messages = [event[1] for event in self.events(result) if event[0] == "MSG"]
        self.assertEqual(len(messages), 1, messages)
        self.assertIn("already exists", messages[0])
        after = self.dump("after.json")
        self.assertEqual(self.widget(after, "edtTableName")["text"], self.table)
        self.assertEqual(self.widget(after, "grdColumns")["cells"][0][:2], ["B", "integer"])

    def test_an_index_that_fails_leaves_no_table_and_ok_again_creates_it(self):
        exists = ("select count(*) from information_schema.tables where table_schema = '%s' "
                  "and table_name = '%s'" % (SCHEMA, self.table))
        result = self.uitool(
            self.open_dialog() +
            'set "{d}" edtTableName {t}\n'
            'click "{d}" btnInsertColumn\n'
            'cell "{d}" grdColumns 0 0 ID\n'
            'cell "{d}" grdColumns 0 1 integer\n'
            'pick "{d}" pcTable Indexes\n'
            'click "{d}" btnInsertIndex\n'
            'cell "{d}" grdIndexes 0 0 IX_GONE\n'
            'cell "{d}" grdIndexes 0 1 MISSING\n'
            'cell "{d}" grdIndexes 0 2 NON_UNIQUE\n'
            'click "{d}" OKBtn\n'
            'heard BOX Critical *\n'
            'exec PGPASSWORD=secret psql -X -h {h} -p {p} -U db2inst1 -d sample -At -c "{q}" > {count}\n'
            'cell "{d}" grdIndexes 0 1 ID\n'
            'click "{d}" OKBtn\n'
            'wait "Sql Message"\n'
            'dump "Sql Message" {message}\n'
            'click "Sql Message" btnClose\n'
            'gone "{d}"\n'
            'quit\n'.format(d=DIALOG, t=self.table, h=os.environ.get("BRANNOCH_TEST_PGHOST",
                                                                     "127.0.0.1"),
                             p=os.environ.get("BRANNOCH_TEST_PGPORT", "55432"), q=exists,
                             count=self.path("count.txt"), message=self.path("message.json")),
            "run")
        boxes = [event for event in self.events(result) if event[0] == "BOX"]
        self.assertEqual(len(boxes), 1, result.stdout)
        self.assertEqual(boxes[0][1], "Critical")
        self.assertTrue(boxes[0][2].startswith(
            'The table "%s"."%s" was not created: its index IX_GONE_%s could not be made. '
            "Nothing was changed in the database.\\n\\n" % (SCHEMA, self.table, self.table)),
            boxes[0][2])
        self.assertIn("MISSING", boxes[0][2])
        # While the message showed, the table was not there; the second OK made it.
        with open(self.path("count.txt"), encoding="utf-8") as handle:
            self.assertEqual(handle.read().strip(), "0")
        self.assertEqual(self.widget(self.dump("message.json"), "txtMessage")["text"],
                         "Table created.")
        self.assertEqual(psql(exists), "1")
        self.assertEqual(psql("select count(*) from pg_indexes where schemaname = '%s' and "
                              "tablename = '%s' and indexname ilike 'IX_GONE%%'"
                              % (SCHEMA, self.table)), "1")

    def test_view_table_struct_and_field_type_modes(self):
        psql('create table "%s"."%s" ("ID" integer not null primary key, '
             '"NAME" varchar(30) default \'x\', "WHEN" date)' % (SCHEMA, self.table))
        psql('create index "IX_%s" on "%s"."%s" ("NAME")' % (self.table, SCHEMA, self.table))
        self.uitool(
            START.format(dsn=DSN) +
            'pick "{m}" cbbSchema {s}\n'
            'tree "{m}" tvDB {s}/Tables/{t}\n'
            'menu "{m}" tvDB/View Table Struct\n'
            'wait "{d}"\n'
            'dump "{d}" {view}\n'
            'shot "{d}" {viewshot}\n'
            'pick "{d}" cbbFieldTypeMode varchar(255)\n'
            'dump "{d}" {mode}\n'
            'pick "{d}" cbbFieldTypeMode Auto Detect\n'
            'dump "{d}" {auto}\n'
            'menu "{d}" btnChangeView/View SQL\n'
            'dump "{d}" {sql}\n'
            'click "{d}" OKBtn\n'
            'gone "{d}"\n'
            'quit\n'.format(m=MAIN, d=VIEW, s=SCHEMA, t=self.table, view=self.path("view.json"),
                            viewshot=self.shot("view_table_struct"), mode=self.path("mode.json"),
                            auto=self.path("auto.json"), sql=self.path("sql.json")), "run")
        view = self.dump("view.json")
        for name in ("btnInsertColumn", "btnDeleteColumn", "btnInsertIndex", "btnDeleteIndex"):
            self.assertFalse(self.widget(view, name)["visible"], name)
        self.assertEqual(self.widget(view, "edtTableName")["text"], self.table)
        rows = self.widget(view, "grdColumns")["cells"]
        self.assertEqual([row[0] for row in rows], ["ID", "NAME", "WHEN"])
        self.assertEqual(rows[0][3:5], [1, 1])
        indexes = self.widget(view, "grdIndexes")["cells"]
        self.assertIn(["IX_" + self.table, "NAME", "NON_UNIQUE"], indexes)
        types = [row[1] for row in rows]
        self.assertEqual([row[1] for row in self.widget(self.dump("mode.json"), "grdColumns")["cells"]],
                         ["varchar(255)"] * 3)
        self.assertEqual([row[1] for row in self.widget(self.dump("auto.json"), "grdColumns")["cells"]],
                         types)
        self.assertIn('create table "%s"."%s"' % (SCHEMA, self.table),
                      self.widget(self.dump("sql.json"), "synSql")["text"])
        # OK only closes: the table is as it was.
        self.assertEqual(psql("select count(*) from information_schema.columns where "
                              "table_schema = '%s' and table_name = '%s'" % (SCHEMA, self.table)),
                         "3")


if __name__ == "__main__":
    unittest.main()
