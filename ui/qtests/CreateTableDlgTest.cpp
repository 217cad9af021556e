// The create-table dialog's checks, rules and description on the DB2 table creator.
#include "UiTests.h"

#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "database/UTableInfo.h"
#include "ui/UCreateTableDlg.h"
#include "ui/UDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// Collects what the scripted dialogs say, one line a message. The tests here share it, so init
// empties it.
std::vector<std::string> gLines;

// One column row: name, type, not null, primary key.
struct TColumn {
  const char* Name;
  const char* Type;
  bool NotNull;
  bool PrimaryKey;
};

// Lays out a row as the dialog keeps it: name, type, default value, then tick boxes for not null,
// primary key and a third flag that stays clear. The grid owns the items it is given, so nothing
// is freed here.
void FillColumns(QTableWidget* grid, const std::vector<TColumn>& columns) {
  grid->setRowCount(0);
  for (const TColumn& column : columns) {
    const int row = grid->rowCount();
    grid->insertRow(row);
    grid->setItem(row, 0, new QTableWidgetItem(column.Name));
    grid->setItem(row, 1, new QTableWidgetItem(column.Type));
    grid->setItem(row, 2, new QTableWidgetItem(""));
    for (int flag = 3; flag <= 5; ++flag) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      const bool checked = (flag == 3 && column.NotNull) || (flag == 4 && column.PrimaryKey);
      // Set before the item joins the grid, so the change of state raises no signal of its own
      // there.
      item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
      grid->setItem(row, flag, item);
    }
  }
}

}  // namespace

void TCreateTableDlgTest::init() {
  gLines.clear();
  // Real message boxes would wait for a user and block the run.
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [](const std::string& line) { gLines.push_back(line); }));
}

void TCreateTableDlgTest::cleanup() {
  ui::SetDialogs(nullptr);
}

// Messages count rows from 1 and the row column from 0, so Row: 2 goes with row 1. An index is
// written as name|columns, with a semicolon between several.
void TCreateTableDlgTest::validationsInOrderWithTheirCell_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<int>("design");  // index into the designs below
  QTest::addColumn<QString>("index");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("row");  // the selected cell; -1: none checked
  QTest::addColumn<int>("column");
  QTest::newRow("no name") << "  " << 1 << ""
                           << "Please input Table Name" << -1 << -1;
  QTest::newRow("no columns") << "T" << 0 << ""
                              << "No Field, Please add" << -1 << -1;
  QTest::newRow("a nameless column") << "T" << 2 << ""
                                     << "Please input Field Name, Row: 2" << 1 << 0;
  QTest::newRow("a refused name") << "T" << 3 << ""
                                  << "Field Name can not contain char \" #  \". Row: 1" << 0 << 0;
  QTest::newRow("no type") << "T" << 4 << ""
                           << "Please select Data Type, Row: 1" << 0 << 1;
  QTest::newRow("a large object as key") << "T" << 5 << ""
                                         << "can not set primary key to data type CLOB" << -1 << -1;
  // The third name is ID with a trailing blank, so names are compared trimmed. The later of the
  // two cells is the one selected.
  QTest::newRow("a name twice") << "T" << 6 << ""
                                << "Duplicate column name \"ID\" at row 1 and row 3" << 2 << 0;
  QTest::newRow("a nameless index") << "T" << 1 << "|A"
                                    << "Please input Index Name, Row: 1" << 0 << 0;
  QTest::newRow("an index without columns") << "T" << 1 << "IX|"
                                            << "Please input Columns, Row: 1" << 0 << 1;
  QTest::newRow("an index twice") << "T" << 1 << "IX|A;IX|A"
                                  << "Duplicate index name \"IX\" at row 1 and row 2" << 1 << 0;
  QTest::newRow("valid") << "T" << 1 << "IX|A"
                         << "" << -1 << -1;
}

void TCreateTableDlgTest::validationsInOrderWithTheirCell() {
  QFETCH(QString, table);
  QFETCH(int, design);
  QFETCH(QString, index);
  QFETCH(QString, message);
  QFETCH(int, row);
  QFETCH(int, column);
  const std::vector<std::vector<TColumn>> designs = {
      {},
      {{"A", "integer", false, false}},
      {{"A", "integer", false, false}, {" ", "integer", false, false}},
      {{"A#B", "integer", false, false}},
      {{"A", "", false, false}},
      {{"A", "CLOB", true, true}},
      {{"ID", "integer", false, false},
       {"B", "integer", false, false},
       {"ID ", "integer", false, false}}};
  // Declared before the dialog, which is given a bare pointer to it and is destroyed first.
  const auto creator = database::TDBObjectFactory::CreateTableCreator("DB2");
  ui::TCreateTableDlg dialog(nullptr);
  dialog.SetTableCreator(creator.get());
  dialog.findChild<QLineEdit*>("edtTableName")->setText(table);
  auto* columns = dialog.findChild<QTableWidget*>("grdColumns");
  FillColumns(columns, designs[static_cast<std::size_t>(design)]);
  auto* indexes = dialog.findChild<QTableWidget*>("grdIndexes");
  // Empty parts are skipped between entries but kept within one: an empty text adds no row, while
  // |A gives an empty name and the column A. Each entry needs its bar, because both parts are
  // read.
  for (const QString& entry : index.split(';', Qt::SkipEmptyParts)) {
    const QStringList parts = entry.split('|');
    const int at = indexes->rowCount();
    indexes->insertRow(at);
    indexes->setItem(at, 0, new QTableWidgetItem(parts[0]));
    indexes->setItem(at, 1, new QTableWidgetItem(parts[1]));
    indexes->setItem(at, 2, new QTableWidgetItem("UNIQUE"));
  }
  QCOMPARE(dialog.ValidateForm(), message.isEmpty());
  // Validation stops at the first thing it refuses, so a single message is all that may appear.
  QCOMPARE(gLines.size(), message.isEmpty() ? 0U : 1U);
  if (!message.isEmpty()) QCOMPARE(QString::fromStdString(gLines[0]), "MSG\t" + message);
  if (row >= 0) {
    QTableWidget* grid = index.isEmpty() ? columns : indexes;
    QCOMPARE(grid->currentRow(), row);
    QCOMPARE(grid->currentColumn(), column);
  }
  // Refusing the key on a large object also unticks it, so the next try is not stopped by the same
  // tick.
  if (design == 5) QCOMPARE(columns->item(0, 4)->checkState(), Qt::Unchecked);
}

void TCreateTableDlgTest::notNullRuleModesAndGather() {
  const auto creator = database::TDBObjectFactory::CreateTableCreator("DB2");
  ui::TCreateTableDlg dialog(nullptr);
  dialog.SetTableCreator(creator.get());
  foundation::TNameValueList types;
  // The list holds id and ID side by side; they differ in case only and so collide once
  // normalised.
  types.Items() = {{"id", "integer"}, {"ID", ""}, {"a b", "date"}};
  dialog.SetSourceFieldTypes(&types);
  dialog.FillFromFieldTypes();
  auto* grid = dialog.findChild<QTableWidget*>("grdColumns");
  QCOMPARE(grid->rowCount(), 3);
  // Names normalised and made unique (case ignored); an empty type is the default one.
  QCOMPARE(grid->item(0, 0)->text(), "ID");
  QCOMPARE(grid->item(1, 0)->text(), "ID_001");
  QCOMPARE(grid->item(1, 1)->text(), QString::fromStdString(creator->DefaultFieldType()));
  QCOMPARE(grid->item(2, 0)->text(), "A_B");

  // A primary key column cannot hold nulls, so clearing not null in column 3 clears the key tick
  // in column 4, and column 5 follows.
  grid->item(0, 3)->setCheckState(Qt::Checked);
  grid->item(0, 4)->setCheckState(Qt::Checked);
  grid->item(0, 5)->setCheckState(Qt::Checked);
  grid->item(0, 3)->setCheckState(Qt::Unchecked);
  QCOMPARE(grid->item(0, 4)->checkState(), Qt::Unchecked);
  QCOMPARE(grid->item(0, 5)->checkState(), Qt::Unchecked);

  auto* modes = dialog.findChild<QComboBox*>("cbbFieldTypeMode");
  QVERIFY(modes->count() > 1);
  // Mode 1 writes its own text over the types of all rows. Mode 0 then brings back those of the
  // source list, so applying another mode must not lose them.
  modes->setCurrentIndex(1);
  dialog.ApplyFieldTypeMode();
  for (int row = 0; row < 3; ++row) QCOMPARE(grid->item(row, 1)->text(), modes->itemText(1));
  modes->setCurrentIndex(0);
  dialog.ApplyFieldTypeMode();
  QCOMPARE(grid->item(0, 1)->text(), "integer");
  QCOMPARE(grid->item(2, 1)->text(), "date");

  grid->item(2, 3)->setCheckState(Qt::Checked);
  grid->item(2, 4)->setCheckState(Qt::Checked);
  grid->item(2, 2)->setText(" now ");
  database::TTableInfo info;
  dialog.findChild<QLineEdit*>("edtTableName")->setText(" T1 ");
  // Table name and default value are trimmed on the way out. A ticked box is stored as -1 and a
  // clear one as 0, so ID, whose key tick was dropped earlier, still has an entry, with the value
  // 0.
  dialog.GatherTableInfo(info);
  QCOMPARE(info.TableName(), std::string("T1"));
  QCOMPARE(info.FieldNames(), (std::vector<std::string>{"ID", "ID_001", "A_B"}));
  QCOMPARE(info.NotNulls().Value("A_B"), std::string("-1"));
  QCOMPARE(info.PrimaryKeys().Value("A_B"), std::string("-1"));
  QCOMPARE(info.PrimaryKeys().Value("ID"), std::string("0"));
  QCOMPARE(info.DefaultValues().Value("A_B"), std::string("now"));
}

void TCreateTableDlgTest::viewingFillsFromTheDescription() {
  const auto creator = database::TDBObjectFactory::CreateTableCreator("DB2");
  ui::TCreateTableDlg dialog(nullptr);
  dialog.PrepareForViewing();
  dialog.SetTableCreator(creator.get());
  database::TTableInfo info("S", "ORDERS");
  info.FieldNames() = {"ID", "NOTE"};
  // NOTE gets no type, which is how the creator's default type comes to be shown for it.
  info.FieldTypes().SetValue("ID", "integer");
  info.NotNulls().SetValue("ID", "-1");
  // Both -1 and True have to read as ticked.
  info.PrimaryKeys().SetValue("ID", "True");
  info.DefaultValues().SetValue("NOTE", "none");
  // The index names its column in lower case, and the grid is expected to show it in capitals.
  info.IndexColumns().SetValue("IX_NOTE", "note");
  info.IndexTypes().SetValue("IX_NOTE", "NON_UNIQUE");
  dialog.FillFromTableInfo(info);
  auto* grid = dialog.findChild<QTableWidget*>("grdColumns");
  QCOMPARE(grid->item(0, 3)->checkState(), Qt::Checked);
  QCOMPARE(grid->item(0, 4)->checkState(), Qt::Checked);
  QCOMPARE(grid->item(1, 1)->text(), QString::fromStdString(creator->DefaultFieldType()));
  QCOMPARE(grid->item(1, 2)->text(), "none");
  auto* indexes = dialog.findChild<QTableWidget*>("grdIndexes");
  QCOMPARE(indexes->item(0, 1)->text(), "NOTE");
  QCOMPARE(indexes->item(0, 2)->text(), "NON_UNIQUE");
  QVERIFY(dialog.findChild<QWidget*>("btnInsertColumn")->isHidden());
  // OK in the viewing dialog only closes: nothing is checked or run.
  dialog.findChild<QLineEdit*>("edtTableName")->clear();
  QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(gLines.empty());
}
