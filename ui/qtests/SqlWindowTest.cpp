// The SQL window's choice of results that take edits.
#include "UiTests.h"

#include "ui/USqlForm.h"

#include <QTest>

void TSqlWindowTest::singleBaseTable_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("table");  // empty: read-only
  QTest::newRow("plain") << "select * from T"
                         << "T";
  QTest::newRow("schema and quoted names")
      << "SELECT a, b FROM \"SALES\".\"My T\" where a > 1 order by b;"
      << "\"SALES\".\"My T\"";
  QTest::newRow("blanks around the dot") << "select a from S . T"
                                         << "S . T";
  QTest::newRow("order by only") << "select a from T\norder by a"
                                 << "T";
  QTest::newRow("a join") << "select * from A join B on A.x = B.x"
                          << "";
  QTest::newRow("two tables") << "select * from A, B"
                              << "";
  QTest::newRow("an expression column") << "select count(*) from T"
                                        << "";
  QTest::newRow("distinct rows") << "select distinct a from T"
                                 << "";
  QTest::newRow("grouped") << "select a from T group by a"
                           << "";
  QTest::newRow("a union") << "select a from T where a = 1 union select a from U"
                           << "";
  QTest::newRow("a sub-select source") << "select * from (select 1 from T) X"
                                       << "";
  QTest::newRow("not a select") << "update T set a = 1"
                                << "";
}

void TSqlWindowTest::singleBaseTable() {
  QFETCH(QString, sql);
  QFETCH(QString, table);
  QCOMPARE(QString::fromStdString(ui::SingleBaseTable(sql.toStdString())), table);
}
