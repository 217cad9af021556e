/*
 * Lets the user design a table in two grids, columns and indexes, preview its SQL and create it,
 * or look at the structure of an existing table. The grids are the only store of the design: the
 * fill methods write them, and GatherTableInfo reads them into a fresh TTableInfo for the preview
 * and for the creation. A table creator supplies the type names, the name checks and the SQL, so
 * SetTableCreator must run before a name is set or a grid is filled. The command classes at the
 * end set up the dialog in that order and report its result.
 */
#include "ui/UCreateTableDlg.h"

#include "database/EDatabase.h"
#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"
#include "ui/UCodeEditor.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kAutoDetect = "Auto Detect";
// The order counts: AddIndexRow takes a position in this list as its type, and position 0, UNIQUE,
// is the fallback for a type not found here.
const QStringList kIndexTypes = {"UNIQUE", "NON_UNIQUE"};

std::string Trim(const std::string& text) {
  // Text of blanks only gives an empty string. For " id " the first kept position is 1 and the
  // last is 2, so the length is 2 - 1 + 1 = 2 and the result is "id".
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool SameText(const std::string& left, const std::string& right) {
  // The comparison goes through QString so that letters outside ASCII are matched without regard
  // to case too.
  return QString::fromStdString(left).compare(QString::fromStdString(right), Qt::CaseInsensitive) ==
         0;
}

// A cell edited through a drop-down of fixed items (editable for the data types).
class TComboDelegate : public QStyledItemDelegate {
 public:
  // The list is held by pointer and read each time an editor opens. It must outlive the delegate,
  // and it may be refilled later, as SetTableCreator does with the data types.
  TComboDelegate(QObject* parent, const QStringList* items, bool editable)
      : QStyledItemDelegate(parent), FItems(items), FEditable(editable) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* combo = new QComboBox(parent);
    combo->addItems(*FItems);
    combo->setEditable(FEditable);
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    const int found = combo->findText(text);
    // A text that is not in the list leaves the first item selected in a fixed drop-down. In an
    // editable one the line below puts the cell's own text back, so a typed data type that the
    // list lacks survives opening the editor.
    if (found >= 0) combo->setCurrentIndex(found);
    if (FEditable) combo->setEditText(text);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  const QStringList* FItems;
  bool FEditable;
};

QTableWidgetItem* CheckItem(bool checked) {
  auto* item = new QTableWidgetItem;
  // ItemIsEditable is left out, so the cell can be ticked but takes no text.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

// ---------------------------------------------------------------- Sql Message

TSqlMessageForm::TSqlMessageForm(QWidget* parent)
    : QDialog(parent),
      FTxtMessage(new QLabel(this)),
      FEdtSql(new TCodeEditor(this, TTextLanguage::Sql)) {
  setObjectName("SqlMessageForm");
  setWindowTitle("Sql Message");
  FTxtMessage->setObjectName("txtMessage");
  FEdtSql->setObjectName("edtSql");
  FEdtSql->setReadOnly(true);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FTxtMessage);
  layout->addWidget(FEdtSql, 1);
  layout->addLayout(buttons);
  resize(560, 360);
}

void TSqlMessageForm::SetSqlText(const std::string& text) {
  FEdtSql->SetPlainText(Q(text));
}

void TSqlMessageForm::SetMessage(const std::string& text, bool isError) {
  FTxtMessage->setText(Q(text));
  QPalette palette = FTxtMessage->palette();
  // Both colours are set explicitly, because the form is kept and reused: a red left by an error
  // would otherwise stay for the next message.
  palette.setColor(QPalette::WindowText, isError ? QColor(Qt::red) : QColor(Qt::black));
  FTxtMessage->setPalette(palette);
}

// ---------------------------------------------------------------- the dialog

TCreateTableDlg::TCreateTableDlg(QWidget* parent)
    : QDialog(parent), FMessageForm(new TSqlMessageForm(this)) {
  setObjectName("CreateTableDlg");
  setWindowTitle("Create Table");
  BuildControls();
}

TCreateTableDlg::~TCreateTableDlg() = default;

// Runs once, from the constructor. What depends on the database is left open here: the type list,
// the visible columns, the modes and the schemas come later through SetTableCreator and
// LoadSchemas.
void TCreateTableDlg::BuildControls() {
  FLblSchema = new QLabel("Schema", this);
  FLblSchema->setObjectName("lblSchema");
  FCbbSchema = new QComboBox(this);
  FCbbSchema->setObjectName("cbbSchema");
  FLblSchema->setBuddy(FCbbSchema);
  auto* lblName = new QLabel("Table Name", this);
  lblName->setObjectName("lbl1");
  FEdtTableName = new QLineEdit(this);
  FEdtTableName->setObjectName("edtTableName");
  lblName->setBuddy(FEdtTableName);
  auto* lblMode = new QLabel("Field Type ", this);
  lblMode->setObjectName("lblFieldTypeMode");
  FCbbFieldTypeMode = new QComboBox(this);
  FCbbFieldTypeMode->setObjectName("cbbFieldTypeMode");
  lblMode->setBuddy(FCbbFieldTypeMode);
  // The activated signal comes only from a choice by the user. The fill methods can therefore set
  // the index back to 0 without having the type column rewritten.
  connect(FCbbFieldTypeMode, &QComboBox::activated, this,
          Guarded([this](int) { ApplyFieldTypeMode(); }));

  FPnlDesign = new QWidget(this);
  FPnlDesign->setObjectName("pnlDesign");
  FPcTable = new QTabWidget(FPnlDesign);
  FPcTable->setObjectName("pcTable");
  // Builds one grid page. The grid is passed as a reference to the member pointer, so the call
  // itself sets FGrdColumns or FGrdIndexes, and the connections further down may use it.
  const auto page = [this](const char* name, const char* caption, QTableWidget*& grid,
                           const QStringList& headers, const char* insertName,
                           const char* deleteName, int buttonIndex) {
    auto* sheet = new QWidget;
    sheet->setObjectName(name);
    grid = new QTableWidget(0, static_cast<int>(headers.size()), sheet);
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    auto* insert = new QToolButton(sheet);
    insert->setObjectName(insertName);
    insert->setText("+");
    insert->setToolTip("Insert Column");
    auto* remove = new QToolButton(sheet);
    remove->setObjectName(deleteName);
    remove->setText("-");
    remove->setToolTip("Delete Column");
    // Each page takes two neighbouring slots, insert and then delete: the columns page has 0 and
    // 1, the indexes page 2 and 3. The connections below rely on these positions.
    FButtons[buttonIndex] = insert;
    FButtons[buttonIndex + 1] = remove;
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(insert);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(sheet);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    FPcTable->addTab(sheet, caption);
    return sheet;
  };
  FTsColumns =
      page("tsColumns", "Columns", FGrdColumns,
           {"Field Name", "Data Type", "Default ", "Not Null", "Primary Key", "Auto Increament"},
           "btnInsertColumn", "btnDeleteColumn", 0);
  FGrdColumns->setObjectName("grdColumns");
  FTsIndexes = page("tsIndexes", "Indexes", FGrdIndexes, {"Index Name", "Columns", "Index Type"},
                    "btnInsertIndex", "btnDeleteIndex", 2);
  FGrdIndexes->setObjectName("grdIndexes");
  // A view does not take ownership of a delegate set on it, so the grid is passed as the parent
  // that deletes it.
  FGrdColumns->setItemDelegateForColumn(clmDataType,
                                        new TComboDelegate(FGrdColumns, &FTypeItems, true));
  FGrdIndexes->setItemDelegateForColumn(clmIndexType,
                                        new TComboDelegate(FGrdIndexes, &kIndexTypes, false));
  // This signal also fires when code changes a cell, not just the user. Methods that write many
  // cells therefore block the grid's signals while they work.
  connect(FGrdColumns, &QTableWidget::cellChanged, this,
          Guarded([this](int row, int column) { CellChanged(row, column); }));
  connect(FButtons[0], &QToolButton::clicked, this, Guarded([this] { InsertRow(FGrdColumns); }));
  connect(FButtons[1], &QToolButton::clicked, this, Guarded([this] {
            DeleteRow(FGrdColumns, "Please select the COLUMN you want to delete.");
          }));
  connect(FButtons[2], &QToolButton::clicked, this, Guarded([this] { InsertRow(FGrdIndexes); }));
  connect(FButtons[3], &QToolButton::clicked, this, Guarded([this] {
            DeleteRow(FGrdIndexes, "Please select the INDEX you want to delete.");
          }));
  auto* designLayout = new QVBoxLayout(FPnlDesign);
  designLayout->setContentsMargins(0, 0, 0, 0);
  designLayout->addWidget(FPcTable);

  FPnlSql = new QWidget(this);
  FPnlSql->setObjectName("pnlSql");
  FSynSql = new TCodeEditor(FPnlSql, TTextLanguage::Sql);
  FSynSql->setObjectName("synSql");
  FSynSql->setReadOnly(true);
  auto* sqlLayout = new QVBoxLayout(FPnlSql);
  sqlLayout->setContentsMargins(0, 0, 0, 0);
  sqlLayout->addWidget(FSynSql);
  FPnlSql->hide();

  FBtnChangeView = new QToolButton(this);
  FBtnChangeView->setObjectName("btnChangeView");
  FBtnChangeView->setText("View Form");
  FBtnChangeView->setPopupMode(QToolButton::MenuButtonPopup);
  auto* pmChangeView = new QMenu(FBtnChangeView);
  pmChangeView->setObjectName("pmChangeView");
  auto* viewSql = pmChangeView->addAction("View SQL");
  viewSql->setObjectName("pmiViewSQL");
  auto* viewForm = pmChangeView->addAction("View Form");
  viewForm->setObjectName("pmiViewForm");
  FBtnChangeView->setMenu(pmChangeView);
  SetControlPopup(FBtnChangeView, pmChangeView);
  connect(viewSql, &QAction::triggered, this, Guarded([this](bool) { ShowSql(); }));
  connect(viewForm, &QAction::triggered, this, Guarded([this](bool) { ShowForm(); }));
  // isHidden tells whether the panel itself was hidden, whatever the state of the dialog around
  // it, so it serves as the record of which view is in front.
  connect(FBtnChangeView, &QToolButton::clicked, this,
          Guarded([this] { FPnlSql->isHidden() ? ShowSql() : ShowForm(); }));

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelBtn");
  connect(ok, &QPushButton::clicked, this, Guarded([this] { OKClick(); }));
  connect(cancel, &QPushButton::clicked, this, [this] {
    // Cancel clears the result before closing, as OKClick does before each attempt.
    FCreated = false;
    reject();
  });

  auto* top = new QGridLayout;
  top->addWidget(FLblSchema, 0, 0);
  top->addWidget(FCbbSchema, 0, 1);
  top->addWidget(lblName, 1, 0);
  top->addWidget(FEdtTableName, 1, 1);
  top->addWidget(lblMode, 2, 0);
  top->addWidget(FCbbFieldTypeMode, 2, 1);
  top->setColumnStretch(1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FBtnChangeView);
  bottom->addStretch(1);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(FPnlDesign, 1);
  layout->addWidget(FPnlSql, 1);
  layout->addLayout(bottom);
  setTabOrder(FCbbSchema, FEdtTableName);
  setTabOrder(FEdtTableName, FCbbFieldTypeMode);
  setTabOrder(FCbbFieldTypeMode, FPcTable);
  resize(720, 460);
  GiveAltLetters(this);
}

// View mode hides the insert and delete buttons and makes OKClick accept at once, so that OK
// neither validates nor creates a table.
void TCreateTableDlg::PrepareForViewing() {
  FViewOnly = true;
  setWindowTitle("Table Structure");
  for (QToolButton* button : FButtons) button->hide();
}

// The dialog keeps the pointer without owning it, so the creator must live for as long as the
// dialog is used. Naming, filling, validating, previewing and creating all go through it.
void TCreateTableDlg::SetTableCreator(database::TTableCreator* creator) {
  FTableCreator = creator;
  // The delegate of the type column points at this list, so its contents are replaced in place and
  // the next editor that opens shows the new types.
  FTypeItems.clear();
  for (const std::string& type : creator->FieldTypeList()) FTypeItems << Q(type);
  // Hiding a column only takes it out of sight: its cells still exist, are filled by AddColumnRow
  // and are read by GatherTableInfo.
  FGrdColumns->setColumnHidden(clmAutoInc, !creator->SupportsAutoIncrement());
  FGrdColumns->setColumnHidden(clmDefaultValue, !creator->SupportsDefaultValue());
  FGrdColumns->setColumnHidden(clmNotNull, !creator->SupportsNotNull());
  FPcTable->setTabVisible(FPcTable->indexOf(FTsIndexes), creator->SupportsIndexes());
  FCbbFieldTypeMode->clear();
  // Must stay the first item, because ApplyFieldTypeMode recognises detection by position and not
  // by text.
  FCbbFieldTypeMode->addItem(kAutoDetect);
  for (const std::string& mode : creator->FieldTypeModes()) FCbbFieldTypeMode->addItem(Q(mode));
}

void TCreateTableDlg::LoadSchemas(database::TDBDictionary& dictionary) {
  const bool schemas = dictionary.SupportsSchemas();
  FLblSchema->setVisible(schemas);
  FCbbSchema->setVisible(schemas);
  // Without schema support the box stays as it was, which is empty in a new dialog, and
  // GatherTableInfo then passes an empty schema name.
  if (!schemas) return;
  FCbbSchema->clear();
  for (const std::string& schema : dictionary.GetSchemas()) FCbbSchema->addItem(Q(schema));
  // The schema that the dictionary already reports as current is preferred; GetCurrentSchema is
  // called only when that one is empty.
  SelectSchema(dictionary.CurrentSchema().empty() ? dictionary.GetCurrentSchema()
                                                  : dictionary.CurrentSchema());
}

void TCreateTableDlg::SelectSchema(const std::string& name) {
  // For a name that is not in the list findText gives -1, which clears the selection, and the
  // schema then reads as empty text. The list must therefore be loaded before a schema is
  // selected.
  FCbbSchema->setCurrentIndex(FCbbSchema->findText(Q(name)));
}

void TCreateTableDlg::SetTableName(const std::string& rawName) {
  // The name is normalised by the creator before it is shown, so the edit may hold something other
  // than the name passed in. What the user types afterwards is not normalised here but checked in
  // ValidateForm.
  FEdtTableName->setText(Q(FTableCreator->NormalizeTableName(rawName)));
}

std::string TCreateTableDlg::GetTableName() const {
  return FEdtTableName->text().toStdString();
}

std::string TCreateTableDlg::Cell(const QTableWidget* grid, int row, int column) const {
  // A cell that was never given an item yields a null pointer, which counts as empty text here and
  // as not ticked in Checked.
  const QTableWidgetItem* item = grid->item(row, column);
  return item == nullptr ? std::string() : item->text().toStdString();
}

bool TCreateTableDlg::Checked(const QTableWidget* grid, int row, int column) const {
  const QTableWidgetItem* item = grid->item(row, column);
  return item != nullptr && item->checkState() == Qt::Checked;
}

// Gives every column of the row an item, hidden ones included. The callers block the grid's
// signals first, so CellChanged does not run on a row that is only half filled.
void TCreateTableDlg::AddColumnRow(int row, const std::string& name, const std::string& type,
                                   const std::string& defaultValue, bool notNull, bool primaryKey,
                                   bool autoIncrement) {
  FGrdColumns->insertRow(row);
  FGrdColumns->setItem(row, clmFieldName, new QTableWidgetItem(Q(name)));
  FGrdColumns->setItem(row, clmDataType, new QTableWidgetItem(Q(type)));
  FGrdColumns->setItem(row, clmDefaultValue, new QTableWidgetItem(Q(defaultValue)));
  FGrdColumns->setItem(row, clmNotNull, CheckItem(notNull));
  FGrdColumns->setItem(row, clmPK, CheckItem(primaryKey));
  FGrdColumns->setItem(row, clmAutoInc, CheckItem(autoIncrement));
}

void TCreateTableDlg::AddIndexRow(int row, const std::string& name, const std::string& columns,
                                  int type) {
  FGrdIndexes->insertRow(row);
  FGrdIndexes->setItem(row, clmIndexName, new QTableWidgetItem(Q(name)));
  FGrdIndexes->setItem(row, clmColumns, new QTableWidgetItem(Q(columns)));
  // A type outside the list falls back to UNIQUE.
  FGrdIndexes->setItem(row, clmIndexType, new QTableWidgetItem(kIndexTypes.value(type, "UNIQUE")));
}

// Returns the name itself if it is free, otherwise numbers it until it is. Case is ignored, so
// with "ID" already used, "id" counts as taken. The maximum length goes to the numbering, because
// the longer name must still fit the database's limit.
std::string TCreateTableDlg::UniqueFieldName(std::string name,
                                             const std::vector<std::string>& used) const {
  const auto taken = [&used](const std::string& candidate) {
    return std::any_of(used.begin(), used.end(),
                       [&candidate](const std::string& item) { return SameText(item, candidate); });
  };
  while (taken(name))
    name = foundation::NextNumberedName(name, FTableCreator->GetMaxFieldNameLength(), 4);
  return name;
}

// Fills the columns grid from the source's name and type pairs. Both grids and the detected types
// are emptied first, so an absent or empty source leaves a blank design and not the previous one.
void TCreateTableDlg::FillFromFieldTypes() {
  const QSignalBlocker block(FGrdColumns);
  FGrdColumns->setRowCount(0);
  FGrdIndexes->setRowCount(0);
  FDetectedTypes.Clear();
  if (FSourceFieldTypes == nullptr || FSourceFieldTypes->Empty()) return;
  std::vector<std::string> used;
  for (const auto& [rawName, rawType] : FSourceFieldTypes->Items()) {
    const std::string name = UniqueFieldName(FTableCreator->NormalizeFieldName(rawName), used);
    used.push_back(name);
    const std::string type = rawType.empty() ? FTableCreator->DefaultFieldType() : rawType;
    // Stored under the final name, after normalising and numbering, because ApplyFieldTypeMode
    // looks the type up by the text in the name cell.
    FDetectedTypes.SetValue(name, type);
    AddColumnRow(FGrdColumns->rowCount(), name, type, "", false, false, false);
  }
  // The rows now show the detected types, so the mode has to say Auto Detect, which is item 0.
  FCbbFieldTypeMode->setCurrentIndex(0);
  FPcTable->setCurrentWidget(FTsIndexes);
  FPcTable->setCurrentWidget(FTsColumns);
}

// Fills the dialog from an existing table. LoadSchemas must have run, or the table's schema cannot
// be selected. A description without fields leaves both grids empty, and its indexes are not shown
// either.
void TCreateTableDlg::FillFromTableInfo(const database::TTableInfo& info) {
  SelectSchema(info.Schema());
  SetTableName(info.TableName());
  const QSignalBlocker block(FGrdColumns);
  FGrdColumns->setRowCount(0);
  FGrdIndexes->setRowCount(0);
  FDetectedTypes.Clear();
  if (info.FieldNames().empty()) return;
  std::vector<std::string> used;
  for (const std::string& described : info.FieldNames()) {
    const std::string name = UniqueFieldName(described, used);
    used.push_back(name);
    // The description is keyed by its own field name, the dialog by the unique one. If a field had
    // to be renumbered, the lookups must still use the described name and the detected type the
    // new one.
    std::string type = info.FieldTypes().Value(described);
    if (type.empty()) type = FTableCreator->DefaultFieldType();
    FDetectedTypes.SetValue(name, type);
    AddColumnRow(FGrdColumns->rowCount(), name, type, info.DefaultValues().Value(described),
                 database::TTableInfo::FlagValue(info.NotNulls().Value(described)),
                 database::TTableInfo::FlagValue(info.PrimaryKeys().Value(described)),
                 database::TTableInfo::FlagValue(info.AutoIncrements().Value(described)));
  }
  FCbbFieldTypeMode->setCurrentIndex(0);
  for (const auto& [index, columns] : info.IndexColumns().Items()) {
    // NON_UNIQUE gives 1. A missing type or any other spelling gives -1, which becomes 0, UNIQUE,
    // in the call below.
    const int type = static_cast<int>(kIndexTypes.indexOf(Q(info.IndexTypes().Value(index))));
    AddIndexRow(FGrdIndexes->rowCount(), index, FTableCreator->NormalizeNameCase(columns),
                type < 0 ? 0 : type);
  }
  FPcTable->setCurrentWidget(FTsIndexes);
  FPcTable->setCurrentWidget(FTsColumns);
}

// Rewrites the type of every row, either with the one chosen mode or with the type detected for
// that row's name. Types edited by hand are replaced as well.
void TCreateTableDlg::ApplyFieldTypeMode() {
  const QSignalBlocker block(FGrdColumns);
  // No selection, index -1, is treated like Auto Detect at 0.
  const bool detect = FCbbFieldTypeMode->currentIndex() <= 0;
  const QString mode = FCbbFieldTypeMode->currentText();
  for (int row = 0; row < FGrdColumns->rowCount(); ++row) {
    const QString type =
        detect ? Q(FDetectedTypes.Value(Cell(FGrdColumns, row, clmFieldName))) : mode;
    FGrdColumns->setItem(row, clmDataType, new QTableWidgetItem(type));
  }
}

void TCreateTableDlg::CellChanged(int row, int column) {
  // A primary key or an auto-increment column may not be nullable, so taking away the Not Null
  // tick takes away the other two. Changes in other columns, and setting the tick, end here.
  if (column != clmNotNull || Checked(FGrdColumns, row, clmNotNull)) return;
  // Unticking the two flags would call this method again for each of them.
  const QSignalBlocker block(FGrdColumns);
  for (int flag : {static_cast<int>(clmPK), static_cast<int>(clmAutoInc)}) {
    if (QTableWidgetItem* item = FGrdColumns->item(row, flag)) item->setCheckState(Qt::Unchecked);
  }
}

// Puts a blank row below the current one and moves the selection to its first cell.
void TCreateTableDlg::InsertRow(QTableWidget* grid) {
  int row = grid->currentRow();
  if (row >= grid->rowCount()) row = grid->rowCount() - 1;
  // With three rows and row 1 current the new row goes to 2. With no current row, -1, it goes to
  // the end at 3, and in an empty grid to 0.
  const int at =
      grid->rowCount() == 0 || row < 0 ? (grid->rowCount() == 0 ? 0 : grid->rowCount()) : row + 1;
  if (grid == FGrdColumns) {
    // The block ends with this branch, so the grid signals normally again when the current cell is
    // set below.
    const QSignalBlocker block(FGrdColumns);
    AddColumnRow(at, "", "", "", false, false, false);
  } else {
    AddIndexRow(at, "", "", 0);
  }
  grid->setCurrentCell(at, 0);
}

// An empty grid is left alone without a word; the message appears only when there are rows but
// none is current.
void TCreateTableDlg::DeleteRow(QTableWidget* grid, const std::string& message) {
  if (grid->rowCount() == 0) return;
  int row = grid->currentRow();
  if (row >= grid->rowCount()) row = grid->rowCount() - 1;
  if (row < 0) {
    Dialogs().Warning(this, message);
    return;
  }
  grid->removeRow(row);
}

void TCreateTableDlg::SelectCell(QTableWidget* grid, int column, int row) {
  // The page comes to the front first, so that the grid is visible when it takes the focus.
  FPcTable->setCurrentWidget(grid == FGrdColumns ? FTsColumns : FTsIndexes);
  grid->setCurrentCell(row, column);
  grid->scrollToItem(grid->item(row, column));
  grid->setFocus();
}

void TCreateTableDlg::Fail(const std::string& message) {
  Dialogs().Warning(this, message);
}

// Checks the table name, then the columns, then the indexes, and stops at the first problem. In
// most cases the control or cell concerned is selected before the message appears, so the user is
// already there when it closes. ShowSql does not call this, so a preview can be made of an
// unfinished design.
bool TCreateTableDlg::ValidateForm() {
  const std::string tableName = Trim(GetTableName());
  if (tableName.empty()) {
    FEdtTableName->setFocus();
    Fail("Please input Table Name");
    return false;
  }
  if (const std::string message = FTableCreator->CheckTableName(tableName); !message.empty()) {
    FEdtTableName->setFocus();
    Fail(message);
    return false;
  }
  // A table needs at least one column, while an empty index grid passes, as its loop simply does
  // not run.
  if (FGrdColumns->rowCount() == 0) {
    FPcTable->setCurrentWidget(FTsColumns);
    FGrdColumns->setFocus();
    Fail("No Field, Please add");
    return false;
  }
  for (int row = 0; row < FGrdColumns->rowCount(); ++row) {
    // Messages count rows from 1, the grid from 0.
    const std::string n = std::to_string(row + 1);
    const std::string name = Trim(Cell(FGrdColumns, row, clmFieldName));
    if (name.empty()) {
      SelectCell(FGrdColumns, clmFieldName, row);
      Fail("Please input Field Name, Row: " + n);
      return false;
    }
    if (const std::string message = FTableCreator->CheckFieldName(name); !message.empty()) {
      SelectCell(FGrdColumns, clmFieldName, row);
      Fail(message + " Row: " + n);
      return false;
    }
    const std::string type = Cell(FGrdColumns, row, clmDataType);
    if (Trim(type).empty()) {
      SelectCell(FGrdColumns, clmDataType, row);
      Fail("Please select Data Type, Row: " + n);
      return false;
    }
    const auto& lobs = FTableCreator->LobTypes();
    // The type is trimmed and compared without regard to case, because the data type cell accepts
    // free text: " blob " matches a listed "BLOB".
    const bool lob = std::any_of(lobs.begin(), lobs.end(), [&type](const std::string& item) {
      return SameText(item, Trim(type));
    });
    if (lob && Checked(FGrdColumns, row, clmPK)) {
      FPcTable->setCurrentWidget(FTsColumns);
      Fail("can not set primary key to data type " + type);
      // The item exists, since Checked is true only for a cell that has one. The tick is removed
      // here, so the next OK gets past this check without further work by the user.
      FGrdColumns->item(row, clmPK)->setCheckState(Qt::Unchecked);
      FGrdColumns->selectRow(row);
      return false;
    }
    // Each row is compared with those above it, so a pair is reported once, at its later row. With
    // "id" in the first and third rows the loop stops at row 2 with earlier 0, and the message
    // names rows 1 and 3.
    for (int earlier = 0; earlier < row; ++earlier) {
      if (Trim(Cell(FGrdColumns, earlier, clmFieldName)) != name) continue;
      SelectCell(FGrdColumns, clmFieldName, row);
      Fail("Duplicate column name \"" + name + "\" at row " + std::to_string(earlier + 1) +
           " and row " + n);
      return false;
    }
  }
  for (int row = 0; row < FGrdIndexes->rowCount(); ++row) {
    const std::string n = std::to_string(row + 1);
    const std::string name = Trim(Cell(FGrdIndexes, row, clmIndexName));
    if (name.empty()) {
      SelectCell(FGrdIndexes, clmIndexName, row);
      Fail("Please input Index Name, Row: " + n);
      return false;
    }
    if (const std::string message = FTableCreator->CheckIndexName(name); !message.empty()) {
      SelectCell(FGrdIndexes, clmIndexName, row);
      Fail(message + " Row: " + n);
      return false;
    }
    if (Trim(Cell(FGrdIndexes, row, clmColumns)).empty()) {
      SelectCell(FGrdIndexes, clmColumns, row);
      Fail("Please input Columns, Row: " + n);
      return false;
    }
    for (int earlier = 0; earlier < row; ++earlier) {
      if (Trim(Cell(FGrdIndexes, earlier, clmIndexName)) != name) continue;
      SelectCell(FGrdIndexes, clmIndexName, row);
      Fail("Duplicate index name \"" + name + "\" at row " + std::to_string(earlier + 1) +
           " and row " + n);
      return false;
    }
  }
  return true;
}

// Copies the design into info. Field names are appended, not replaced, so the caller passes a
// fresh object, as ShowSql and CreateTable do. The other column values are stored under the
// trimmed field name, which is why ValidateForm insists on filled and distinct names before a
// table is created.
void TCreateTableDlg::GatherTableInfo(database::TTableInfo& info) const {
  info.SetSchema(FCbbSchema->currentText().toStdString());
  info.SetTableName(Trim(GetTableName()));
  for (int row = 0; row < FGrdColumns->rowCount(); ++row) {
    const std::string name = Trim(Cell(FGrdColumns, row, clmFieldName));
    info.FieldNames().push_back(name);
    info.FieldTypes().SetValue(name, Trim(Cell(FGrdColumns, row, clmDataType)));
    info.NotNulls().SetValue(name,
                             database::TTableInfo::FlagText(Checked(FGrdColumns, row, clmNotNull)));
    info.PrimaryKeys().SetValue(name,
                                database::TTableInfo::FlagText(Checked(FGrdColumns, row, clmPK)));
    info.AutoIncrements().SetValue(
        name, database::TTableInfo::FlagText(Checked(FGrdColumns, row, clmAutoInc)));
    info.DefaultValues().SetValue(name, Trim(Cell(FGrdColumns, row, clmDefaultValue)));
  }
  for (int row = 0; row < FGrdIndexes->rowCount(); ++row) {
    const std::string name = Cell(FGrdIndexes, row, clmIndexName);
    info.IndexColumns().SetValue(name, Trim(Cell(FGrdIndexes, row, clmColumns)));
    // Only the exact text UNIQUE counts as unique; anything else, an empty cell included, becomes
    // NON_UNIQUE.
    info.IndexTypes().SetValue(
        name, Cell(FGrdIndexes, row, clmIndexType) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
  }
}

void TCreateTableDlg::ShowSql() {
  // The caption names the view now on screen, not the one a click leads to.
  FBtnChangeView->setText("View SQL");
  FPnlDesign->hide();
  FPnlSql->show();
  database::TTableInfo info;
  GatherTableInfo(info);
  // The creator gets the address of a local object, so it is detached again before this method
  // returns. The text fetched afterwards is what BuildSql has already made.
  FTableCreator->SetTableInfo(&info);
  FTableCreator->BuildSql();
  FTableCreator->SetTableInfo(nullptr);
  FSynSql->SetPlainText(Q(FTableCreator->GetSqlText()));
}

void TCreateTableDlg::ShowForm() {
  FBtnChangeView->setText("View Form");
  FPnlSql->hide();
  FPnlDesign->show();
}

// Runs the creation and shows its outcome with the SQL in the message form. The result is false if
// the creator reports failure without an exception; the message form is shown then too.
bool TCreateTableDlg::CreateTable() {
  database::TTableInfo info;
  GatherTableInfo(info);
  FTableCreator->SetTableInfo(&info);
  bool created = false;
  try {
    created = FTableCreator->Execute();
  } catch (...) {
    // On an exception the creator must also let go of the local info before the error travels on
    // to OKClick, because the dialog stays open and uses the same creator again.
    FTableCreator->SetTableInfo(nullptr);
    throw;
  }
  FTableCreator->SetTableInfo(nullptr);
  FMessageForm->SetMessage(created ? "Table created." : "Table create failed.", false);
  FMessageForm->SetSqlText(FTableCreator->GetSqlText());
  Dialogs().Exec(*FMessageForm);
  return created;
}

// Closes the dialog only after a successful creation, or at once in view mode. After a failed
// check or a failed creation it stays open with the design intact.
void TCreateTableDlg::OKClick() {
  if (FViewOnly) {
    accept();
    return;
  }
  FCreated = false;
  if (!ValidateForm()) return;
  try {
    // If this throws, the assignment does not take place and FCreated keeps the false set above.
    FCreated = CreateTable();
  } catch (const database::EDatabase& error) {
    // What was made was undone (or the message says it was not): the design stays for a
    // mended OK.
    foundation::TLog::Global().Error(error.what());
    Dialogs().Failure(this, error.what());
    return;
  }
  if (FCreated) accept();
}

// ---------------------------------------------------------------- commands

TCreateTableCommand::TCreateTableCommand(QWidget* parent)
    : FCreateTableDlg(std::make_unique<TCreateTableDlg>(parent)) {}

TCreateTableCommand::~TCreateTableCommand() = default;

void TCreateTableCommand::SetTableCreator(database::TTableCreator* creator) {
  // Kept here as well as in the dialog, because Execute needs the default field type before the
  // dialog fills its grid. The command does not own the creator.
  FTableCreator = creator;
  FCreateTableDlg->SetTableCreator(creator);
}

// The dictionary, the create helper and the table creator must all have been set, as they are used
// without a check. The field list is built first, then handed to the dialog, which runs modally;
// the result tells whether a table was created.
bool TCreateTableCommand::Execute() {
  FCreateTableDlg->LoadSchemas(*FDictionary);
  FCreateTableDlg->SetTableName(FCreateHelper->TableName);
  FFieldTypeList.Clear();
  // Fields that come with types are used as they are. Plain names are the second choice and get
  // the creator's default type.
  if (!FCreateHelper->FieldTypes.Empty()) {
    FFieldTypeList = FCreateHelper->FieldTypes;
  } else {
    for (std::size_t index = 0; index < FCreateHelper->FieldNames.size(); ++index) {
      std::string name = FCreateHelper->FieldNames[index];
      // The number is the position counted from 0, so an unnamed first field becomes "Field_0".
      if (name.empty()) name = "Field_" + std::to_string(index);
      if (FFieldTypeList.Contains(name)) {
        // Numbering starts at 2, the unnumbered name being the first. Three fields "A" become "A",
        // "A_2" and "A_3": for the third, "A_2" is found in the list and the loop goes on to 3.
        int number = 2;
        while (FFieldTypeList.Contains(name + "_" + std::to_string(number))) ++number;
        name += "_" + std::to_string(number);
      }
      FFieldTypeList.Items().emplace_back(name, FTableCreator->DefaultFieldType());
    }
  }
  // The dialog receives a pointer, so the list is a member of the command and not a local
  // variable.
  FCreateTableDlg->SetSourceFieldTypes(&FFieldTypeList);
  FCreateTableDlg->FillFromFieldTypes();
  Dialogs().Exec(*FCreateTableDlg);
  return FCreateTableDlg->Created();
}

std::string TCreateTableCommand::GetTableName() const {
  return FCreateTableDlg->GetTableName();
}

bool TNewTableCreator::Execute(QWidget* parent) {
  TCreateTableCommand command(parent);
  // Left without fields, so the dialog opens with an empty columns grid for a design from scratch.
  TTableCreateHelper helper;
  command.SetDictionary(&FFactory.GetDictionary());
  command.SetCreateHelper(&helper);
  const auto creator = database::TDBObjectFactory::CreateTableCreator(FFactory.GetDBType());
  // The creator comes from a static function that knows only the database type, so the
  // connection's executor has to be given to it separately before it can run SQL.
  creator->SetSqlExecutor(&FFactory.GetSqlExecutor());
  command.SetTableCreator(creator.get());
  const bool result = command.Execute();
  // Taken over whatever the result, so after a cancel this holds the text left in the edit; only a
  // true result means that the table was created.
  FTableName = command.GetTableName();
  return result;
}

// Shows an existing table in the same dialog. The order matters: the creator is set before
// anything is filled, because names and default types come from it, and the schemas are loaded
// before the table's own schema is selected.
void ViewTableStruct(QWidget* parent, database::TDBObjectFactory& factory,
                     const std::string& schema, const std::string& table) {
  TCreateTableDlg dialog(parent);
  dialog.PrepareForViewing();
  const auto creator = database::TDBObjectFactory::CreateTableCreator(factory.GetDBType());
  creator->SetSqlExecutor(&factory.GetSqlExecutor());
  dialog.SetTableCreator(creator.get());
  dialog.LoadSchemas(factory.GetDictionary());
  const auto info = factory.GetDictionary().GetTableInfo(schema, table);
  dialog.FillFromTableInfo(*info);
  Dialogs().Exec(dialog);
}

}  // namespace ui
