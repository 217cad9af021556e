/*
 * Shows the rows of one table in a modal dialog. ShowTable takes the source factory from the
 * running application, has the connection checked, then loads a form and executes it. Load gets
 * the select text from the dictionary, counts the records in a query of its own when the
 * dictionary allows it, and fills the grid from the select. The count may fail quietly, the select
 * may not: its exception reaches the caller.
 */
#include "ui/UViewDataForm.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"
#include "ui/UWizardLauncher.h"

#include "app/UApp.h"
#include "app/UDBConvertApp.h"
#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UQuery.h"
#include "foundation/ULog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

TViewDataForm::TViewDataForm(QWidget* parent)
    : QDialog(parent), FGrid(new QTableWidget(this)), FCount(new QLineEdit(this)) {
  setObjectName("ViewDataForm");
  setWindowTitle("View Data");
  FGrid->setObjectName("grdData");
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setTabKeyNavigation(false);
  FCount->setObjectName("txtCount");
  FCount->setReadOnly(true);
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGrid, 1);
  auto* bar = new QHBoxLayout;
  bar->addWidget(FCount, 1);
  bar->addWidget(close);
  layout->addLayout(bar);
  resize(760, 480);
}

void TViewDataForm::Load(database::TDBObjectFactory& factory, const std::string& schema,
                         const std::string& table) {
  database::TDBDictionary& dictionary = factory.GetDictionary();
  const std::string sql = dictionary.GetSelectAllSql(schema, table);
  // Cleared first, so that a table that is not counted shows an empty text and not the number of
  // an earlier load.
  FCount->clear();
  bool counting = false;
  try {
    // An exception from this check means the same as a no: the rows are still shown, without their
    // number.
    counting = dictionary.CanUseRecordCount(sql);
  } catch (const std::exception&) {
    counting = false;
  }
  if (counting) {
    // A failure while counting only leaves the count out.
    try {
      database::TQuery count(&factory.GetConnection());
      count.SetSQL("select count(*) from " + dictionary.QualifiedName(schema, table));
      count.Open();
      if (!count.Eof()) FCount->setText(Q(count.Fields(0).AsString() + " Records"));
      count.Close();
    } catch (const std::exception& error) {
      foundation::TLog::Global().Debug("View Data: can not count the records: " +
                                       std::string(error.what()));
      FCount->clear();
    }
  }
  database::TQuery query(&factory.GetConnection());
  query.SetSQL(sql);
  query.Open();
  const int columns = static_cast<int>(query.FieldCount());
  // clear() removes the items and headers but keeps the size of the grid, so the rows are dropped
  // separately.
  FGrid->clear();
  FGrid->setRowCount(0);
  FGrid->setColumnCount(columns);
  QStringList headers;
  for (int column = 0; column < columns; ++column)
    headers << Q(query.Fields(static_cast<std::size_t>(column)).FieldName());
  FGrid->setHorizontalHeaderLabels(headers);
  int row = 0;
  // row counts the rows read and is the index of the next one: with kMaxRows at 10000 the last
  // index is 9999.
  for (; !query.Eof() && row < kMaxRows; query.Next(), ++row) {
    FGrid->insertRow(row);
    for (int column = 0; column < columns; ++column)
      FGrid->setItem(
          row, column,
          new QTableWidgetItem(Q(query.Fields(static_cast<std::size_t>(column)).AsString())));
  }
  query.Close();
  FGrid->resizeColumnsToContents();
  // A column of 120 pixels stays as it is, one of 640 is cut to 200.
  for (int column = 0; column < columns; ++column)
    FGrid->setColumnWidth(column, std::min(FGrid->columnWidth(column), 200));
}

void TViewDataForm::ShowTable(QWidget* parent, const std::string& schema,
                              const std::string& table) {
  database::TDBObjectFactory* factory = nullptr;
  if (app::TApp::HasInstance())
    if (auto* application = dynamic_cast<app::TDBConvertApp*>(&app::TApp::Instance()))
      factory = application->SourceDBFactory();
  if (factory == nullptr) throw EUi("Not logged on to a source database.");
  // EnsureDatabase has shown the reason when it answers false, so the form is left out without a
  // message.
  if (!EnsureDatabase(parent)) return;
  TViewDataForm form(parent);
  form.Load(*factory, schema, table);
  Dialogs().Exec(form);
}

}  // namespace ui
