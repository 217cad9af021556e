// The SQL window's choice of results that take edits.
#include "UiTests.h"

#include "ui/USqlForm.h"

#include "ui/EUi.h"

#include <QTest>

// The expected name is the text as it stands in the statement, with its quotes and inner blanks,
// not a normalised form.
void TSqlWindowTest::singleBaseTable_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("table");  // empty: read-only
  QTest::newRow("plain") << "select * from T"
                         << "T";
  // A where clause, an order by and a closing semicolon do not make a result read-only, and the
  // blank inside the quoted name does not end it.
  QTest::newRow("schema and quoted names")
      << "SELECT a, b FROM \"SALES\".\"My T\" where a > 1 order by b;"
      << "\"SALES\".\"My T\"";
  QTest::newRow("blanks around the dot") << "select a from S . T"
                                         << "S . T";
  // The line break checks that a newline ends the table name just as a blank does.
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
  // The part before the union would pass by itself, so this row fails if the rest of the statement
  // is ignored.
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

// A stand-in query: each opening fails with the next message of the list ("" opens it).
void TSqlWindowTest::queryOpensOnceMoreAfterInvalidExpression_data() {
  QTest::addColumn<QStringList>("failures");
  // Counts the calls of the opening function, the failed ones included.
  QTest::addColumn<int>("opens");
  // The prefix tells how the call ended: "opened" without an exception, "shown" for an ordinary
  // one, "left" for ESqlReopenFailed.
  QTest::addColumn<QString>("outcome");
  QTest::newRow("opens at once") << QStringList{""} << 1 << "opened";
  QTest::newRow("a server error is shown") << QStringList{"SQL0204N  \"T\" is an undefined name."}
                                           << 1 << "shown: SQL0204N  \"T\" is an undefined name.";
  // Blanks and line ends around the message do not matter: this text still earns the second
  // attempt.
  QTest::newRow("invalid expression, then open")
      << QStringList{" Invalid expression\r\n", ""} << 2 << "opened";
  QTest::newRow("invalid expression twice leaves")
      << QStringList{"Invalid expression", "Invalid expression"} << 2 << "left: Invalid expression";
  QTest::newRow("then another error leaves")
      << QStringList{"Invalid expression", "connection lost"} << 2 << "left: connection lost";
  // The second entry would open the query, but it is not reached, since the message must match as
  // a whole and one opening is expected.
  QTest::newRow("a longer message is not it") << QStringList{"Invalid expression near FROM", ""}
                                              << 1 << "shown: Invalid expression near FROM";
}

void TSqlWindowTest::queryOpensOnceMoreAfterInvalidExpression() {
  QFETCH(QStringList, failures);
  QFETCH(int, opens);
  QFETCH(QString, outcome);
  int opened = 0;
  QString result = "opened";
  try {
    ui::OpenQueryWithRetry([&] {
      // The counter moves on before the throw, so failed openings count too. Past the end of the
      // list value() gives an empty string, so a surplus call would succeed here and is caught by
      // the comparison of opened with opens.
      const QString failure = failures.value(opened++);
      if (!failure.isEmpty()) throw ui::EUi(failure.toStdString());
    });
  } catch (const ui::ESqlReopenFailed& error) {
    // Handlers are tried in the order written, so the particular class stands before
    // std::exception.
    result = "left: " + QString::fromStdString(error.what());
  } catch (const std::exception& error) {
    result = "shown: " + QString::fromStdString(error.what());
  }
  QCOMPARE(opened, opens);
  QCOMPARE(result, outcome);
}
