/*
 * Checks the table and query source pages from three sides: which package and controllers a source
 * type name produces, what a source inside a set lets the user choose, and how picks on the table
 * page travel into the options. The first two tests are table-driven: each row of a _data function
 * is one run of the test of the same name. The third drives a whole wizard through its widgets and
 * compares lists, options and grid after each step. Each run works on gWorld, started in init and
 * stopped in cleanup, which QtTest also calls after a failed check.
 */
#include "UiTests.h"

#include "PageWorld.h"

#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"
#include "ui/USourcePages.h"
#include "ui/UWizardLauncher.h"
#include "ui/UWizardPages.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/USessionObjectFactory.h"
#include "conversion/UTableSourceOptions.h"
#include "platform/TypeName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

ui_tests::TPageWorld gWorld;
// A reference, not a copy, so whatever gWorld records in Lines is visible here at once.
std::vector<std::string>& gLines = gWorld.Lines;

// typeid applied to a reference looks at the object itself, so a package held as TSourceUIPackage
// still reports the class it was made as, for example TTableSourceUIPackage.
QString ClassOf(const foundation::TObject& object) {
  return QString::fromStdString(platform::ShortClassName(typeid(object)));
}

// The controller and its sub-controllers, depth first.
void AddTree(const ui::TDataConvertController& controller, QStringList& classes) {
  // The result is flat: the order of the names is checked, but the list alone cannot tell whether
  // the third controller hangs below the second or beside it.
  classes << ClassOf(controller);
  for (const ui::TDataConvertController* sub : controller.SubControllers()) AddTree(*sub, classes);
}

// Keeps the order of the combo, so comparing the result checks the sequence as well as the
// contents.
QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int index = 0; index < combo->count(); ++index) items << combo->itemText(index);
  return items;
}

// What a user's pick does: the item becomes current and the combo says it was activated.
void Pick(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  // findText gives -1 for a missing text. The macro leaves only Pick, so the calling test runs on
  // with the failure already recorded.
  QVERIFY2(index >= 0, qPrintable(text));
  combo->setCurrentIndex(index);
  // Qt emits activated only for a choice by the user, not for setCurrentIndex, so code listening
  // to it would miss the pick without this line.
  emit combo->activated(index);
}

}  // namespace

void TSourcePagesTest::init() {
  gWorld.Start();
}

void TSourcePagesTest::cleanup() {
  gWorld.Stop();
}

void TSourcePagesTest::sourcePartsAreMadeByRole_data() {
  QTest::addColumn<QString>("sourceType");
  QTest::addColumn<QStringList>("packages");     // the package, then the one it wraps
  QTest::addColumn<QStringList>("controllers");  // the controller tree, depth first
  QTest::addColumn<QString>("error");
  // The plain role gives a wrapper with the real source inside; the _Origin role further down
  // gives that inner source alone, with the same controllers except the outermost.
  QTest::newRow("a table shows its rows")
      << "Table" << QStringList{"TShowDataSourceUIPackage", "TTableSourceUIPackage"}
      << QStringList{"TShowDataSourceController", "TTableSourceController",
                     "TSourceSchemaController", "TSourceTableController"}
      << "";
  QTest::newRow("a query shows its rows")
      << "Query" << QStringList{"TShowDataSourceUIPackage", "TQuerySourceUIPackage"}
      << QStringList{"TShowDataSourceController", "TQuerySourceController",
                     "TSourceQueryController"}
      << "";
  QTest::newRow("the table itself")
      << "Table_Origin" << QStringList{"TTableSourceUIPackage"}
      << QStringList{"TTableSourceController", "TSourceSchemaController", "TSourceTableController"}
      << "";
  // For this row only the message counts: the test returns before it compares the two empty lists.
  QTest::newRow("a type without source parts")
      << "Json" << QStringList{} << QStringList{}
      << "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error "
         "SourceType/ClassType: Json/SourceUIPackage";
}

void TSourcePagesTest::sourcePartsAreMadeByRole() {
  QFETCH(QString, sourceType);
  QFETCH(QStringList, packages);
  QFETCH(QStringList, controllers);
  QFETCH(QString, error);
  if (!error.isEmpty()) {
    try {
      ui::NewSourceUIPackage(sourceType.toStdString());
      QFAIL("a package was made");
    } catch (const std::exception& raised) {
      // The whole text is compared, so a different exception raised on the way fails the row too.
      QCOMPARE(QString(raised.what()), error);
    }
    return;
  }
  std::unique_ptr<ui::TSourceUIPackage> package = ui::NewSourceUIPackage(sourceType.toStdString());
  QStringList madePackages{ClassOf(*package)};
  // The cast gives null for a package that wraps nothing. Table_Origin therefore ends with one
  // name, while Table ends with two, the outer one first.
  if (auto* shown = dynamic_cast<ui::TShowDataSourceUIPackage*>(package.get()))
    madePackages << ClassOf(shown->InnerPackage());
  QCOMPARE(madePackages, packages);
  std::unique_ptr<ui::TSourceController> controller =
      ui::NewSourceController(sourceType.toStdString());
  QStringList madeControllers;
  AddTree(*controller, madeControllers);
  QCOMPARE(madeControllers, controllers);
  // No set type was assigned here, so this is the value a new controller starts with.
  QCOMPARE(QString::fromStdString(controller->SetType()), QString("SetType1To1"));
}

// A source inside a set shows the item the set chose: schema and table are not offered, and
// "Show Views" is gone; a source of its own page offers all three.
void TSourcePagesTest::aSourceInASetShowsItsItemWithoutOfferingAnother_data() {
  // The setType texts go straight into SetSetType; offered is the state expected of the schema
  // combo, the table combo and the views box alike.
  QTest::addColumn<QString>("setType");
  QTest::addColumn<bool>("offered");
  QTest::newRow("one item") << "SetType1To1" << true;
  QTest::newRow("several items into one file") << "SetTypeNTo1" << false;
  QTest::newRow("several items into several files") << "SetTypeNToN" << false;
}

void TSourcePagesTest::aSourceInASetShowsItsItemWithoutOfferingAnother() {
  QFETCH(QString, setType);
  QFETCH(bool, offered);
  // Declared before the package, so at the end the package is destroyed first, while the widgets
  // it was bound to still exist.
  std::unique_ptr<ui::TWizardDlg> page = ui::NewDialog("Table", "Source", nullptr);
  std::unique_ptr<ui::TSourceUIPackage> package = ui::NewSourceUIPackage("Table");
  package->SetSetType(setType.toStdString());
  package->Bind(page.get());
  // isVisible is true only while the window holding the control is shown too, so without this call
  // the "one item" row would fail on chkShowViews.
  page->show();
  QCOMPARE(page->findChild<QComboBox*>("cbbSourceSchema")->isEnabled(), offered);
  QCOMPARE(page->findChild<QComboBox*>("cbbSourceTable")->isEnabled(), offered);
  QCOMPARE(page->findChild<QCheckBox*>("chkShowViews")->isVisible(), offered);
  // The grid stays enabled in all three rows: a source inside a set can still show its data.
  QVERIFY(page->findChild<QTableWidget*>("grdData")->isEnabled());
}

// The table page of a new export: another schema lists its tables without reading any,
// "Show Views" adds the views after them, and a picked table is read into the model and its
// first rows shown, numbered from 1. The wizard's other pages hear of it only at Next.
void TSourcePagesTest::theTablePageFollowsSchemaViewsAndTable() {
  // Has to be in place before the views box is clicked below; the view belongs to schema R, the
  // one picked later, not to S where the page starts.
  gWorld.Database->Views["R"] = {"RV"};
  auto options = conversion::TConvertTypeOptions::FromConvertType("TableToSelectFile");
  options->SetDestType("Csv");
  auto wizard = std::make_unique<ui::TConvertWizard>(*options, nullptr);
  ui::TWizardDlg& page = *wizard->Pages().front();
  auto* schema = page.findChild<QComboBox*>("cbbSourceSchema");
  auto* table = page.findChild<QComboBox*>("cbbSourceTable");
  auto* views = page.findChild<QCheckBox*>("chkShowViews");
  auto* grid = page.findChild<QTableWidget*>("grdData");
  // The cast to a reference throws std::bad_cast if the session holds another kind of source, so
  // the test cannot go on with the wrong options.
  auto& source = dynamic_cast<conversion::TTableSourceOptions&>(
      wizard->Session().SourceSetOptions().SourceOptions());
  int sourceChanges = 0;
  auto* sourceSet = wizard->ViewConfiguration().FormMapper().Controllers().front();
  // The handler already installed is kept and called from the counting one. Replacing it outright
  // would cut off the parts that depend on the source set.
  auto passOn = sourceSet->OnChange;
  sourceSet->OnChange = [&sourceChanges, passOn](QObject* sender) {
    ++sourceChanges;
    passOn(sender);
  };

  // Before any pick the page already stands on S, the second schema in the list, and offers the
  // tables of S.
  QCOMPARE(Items(schema), (QStringList{"R", "S"}));
  QCOMPARE(schema->currentText(), QString("S"));
  QCOMPARE(Items(table), (QStringList{"T1", "T2"}));

  Pick(schema, "R");
  QCOMPARE(Items(table), QStringList{"R1"});
  QCOMPARE(QString::fromStdString(source.GetSchema()), QString("R"));
  // No column names yet: the schema has changed and its tables are listed, but none of them has
  // been read.
  QVERIFY(source.OriginNames().empty());
  // click() toggles the box and emits clicked as a user's click does; setChecked would not emit
  // clicked.
  views->click();
  QCOMPARE(Items(table), (QStringList{"R1", "RV"}));
  QVERIFY(source.SchemaOptions().ShowViews());

  Pick(table, "R1");
  QCOMPARE(QString::fromStdString(source.GetTable()), QString("R1"));
  QCOMPARE(QString::fromStdString(source.GetItemName()), QString("R1"));
  // Picking the table is what reads it: the names were empty above and now hold K, its single
  // column.
  QCOMPARE(source.OriginNames(), std::vector<std::string>{"K"});
  QCOMPARE(grid->columnCount(), 1);
  QCOMPARE(grid->horizontalHeaderItem(0)->text(), QString("K"));
  QCOMPARE(grid->verticalHeaderItem(0)->text(), QString("1"));
  QCOMPARE(grid->item(0, 0)->text(), QString("9"));
  // Schema, views and table have all changed by now, yet the source set has announced nothing.
  QCOMPARE(sourceChanges, 0);
  QVERIFY(gLines.empty());

  // Next passes the new source on once; Back and Next again with the same table do not.
  page.show();
  wizard->SourceNext();
  QCOMPARE(sourceChanges, 1);
  // Hiding the second page and showing the first puts the windows where Back would leave them,
  // with the choice untouched.
  wizard->Pages()[1]->hide();
  page.show();
  wizard->SourceNext();
  QCOMPARE(sourceChanges, 1);
  // Leaves no page of the wizard on the screen when the wizard is destroyed at the end of the
  // test.
  for (auto& shown : wizard->Pages()) shown->hide();
}
