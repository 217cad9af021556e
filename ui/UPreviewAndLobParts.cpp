/*
 * Shows a preview of a conversion's source rows under the destination's field names, and edits the
 * options for unloading large objects. For both, a package finds the page's controls by object
 * name in Bind, and a controller takes them from its package in InitUI, which has to come first.
 * The grid controller keeps names in row 0, row numbers in column 0 and source column n in grid
 * column n + 1; its source and destination options are set from outside and may still be null. The
 * other controller owns a dialog, fills it from the model at each click and writes back only after
 * OK.
 */
#include "ui/UPreviewAndLobParts.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "conversion/UConvertSession.h"
#include "conversion/UDestOptions.h"
#include "conversion/URunOptions.h"
#include "conversion/USourceOptions.h"
#include "foundation/UFileUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace ui {

namespace {

std::string Text(const QString& text) {
  return text.toStdString();
}

QLabel* AddLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

QSpinBox* AddSpin(QWidget* parent, const char* name, int minimum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(minimum, 2147483647);
  return spin;
}

// Pixels per character of a fitted column.
constexpr int kCharWidth = 8;
// Reached at 25 characters of kCharWidth; longer texts do not widen a column further.
constexpr int kMaxFittedWidth = 200;

}  // namespace

// Builds the page under fixed object names. They are part of its contract: ShowSession looks up
// "memSummary" and TGridPreviewUIPackage::Bind looks up "grdPreview", so a renamed control is no
// longer found.
TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : TSummaryDlg(parent, "PreviewSummaryDlg") {
  QGridLayout* grid = WorkLayout();
  grid->addWidget(AddLabel(Work(), "lbl1", "Summary"), 0, 0);
  auto* memo = new QPlainTextEdit(Work());
  memo->setObjectName("memSummary");
  memo->setReadOnly(true);
  grid->addWidget(memo, 1, 0, 1, 4);
  grid->addWidget(AddLabel(Work(), "Label2", "Preview"), 2, 0);
  // Two rows and two columns are the smallest layout of the preview: the name row with one data
  // row, and the number column with one data column.
  auto* preview = new QTableWidget(2, 2, Work());
  preview->setObjectName("grdPreview");
  preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab moves on to the next control of the page instead of from cell to cell.
  preview->setTabKeyNavigation(false);
  grid->addWidget(preview, 3, 0, 1, 4);
  grid->setRowStretch(1, 1);
  grid->setRowStretch(3, 1);
  grid->addWidget(AddLabel(Work(), "lbl2", "Convert Rows "), 4, 0);
  auto* rows = new QComboBox(Work());
  rows->setObjectName("cbbConvertRows");
  rows->addItems({"All", "Part"});
  grid->addWidget(rows, 4, 1);
  QSpinBox* count = AddSpin(Work(), "edtConvertRows", 0);
  // The combo starts on "All" before the signal below is connected, so the first state has to be
  // set by hand.
  count->hide();
  grid->addWidget(count, 4, 2);
  connect(rows, &QComboBox::currentTextChanged, count,
          [count](const QString& text) { count->setVisible(text == "Part"); });
  grid->addWidget(AddLabel(Work(), "lblSkipRows", "Skip Rows"), 5, 0);
  grid->addWidget(AddSpin(Work(), "edtSkipRows", 0), 5, 1);
  grid->addWidget(AddLabel(Work(), "lblErrorsToAllow", "Errors to allow"), 6, 0);
  grid->addWidget(AddSpin(Work(), "edtErrorsToAllow", 0), 6, 1);
  AddLogFileRow(7);
}

void TPreviewSummaryDlg::ShowSession(const conversion::TTaskSession& session) {
  findChild<QPlainTextEdit*>("memSummary")->setPlainText(Q(session.GetSummary()));
}

void TGridPreviewUIPackage::Bind(QWidget* form) {
  FGrid = FindControlOrFailAs<QTableWidget>(form, "grdPreview");
}

// The cast gives null both for a missing package and for one of another class, and both raise the
// same error. Until this has run FGrid is null, and the public methods that use the grid return
// without doing anything.
void TGridPreviewController::InitUI() {
  auto* package = dynamic_cast<TGridPreviewUIPackage*>(UIPackage());
  if (package == nullptr) throw EUi("Cast Error: TPartUIPackage to TGridPreviewUIPackage");
  FGrid = package->Grid();
}

// The order matters. ShowSampleRows fits each column to the header text already in row 0, and
// fitting can widen a column of width 0, so the unselected columns are hidden last.
void TGridPreviewController::UpdateView() {
  ShowHeaders();
  ShowSampleRows();
  HideUnselectedColumns();
}

// New names can widen hidden columns again through FitColumn, so hiding is repeated. The sample
// rows do not depend on the field map and stay as they are.
void TGridPreviewController::FieldMapChanged() {
  ShowHeaders();
  HideUnselectedColumns();
}

void TGridPreviewController::SelectColumn(int column) {
  if (FGrid == nullptr || column > FGrid->columnCount() || column < 0) return;
  // setRangeSelected adds to the selection, so the column selected before has to be cleared first.
  FGrid->clearSelection();
  FGrid->setRangeSelected(
      QTableWidgetSelectionRange(0, column, std::max(FGrid->rowCount() - 1, 0), column), true);
  int total = 0;
  for (int index = 0; index < FGrid->columnCount(); ++index) total += FGrid->columnWidth(index);
  if (total > FGrid->viewport()->width())
    FGrid->horizontalScrollBar()->setValue(FGrid->columnViewportPosition(column) +
                                           FGrid->horizontalScrollBar()->value());
}

// The header row stays: the headers come from the field map, the rows from the source.
void TGridPreviewController::ResetGrid() {
  // Setting a null item deletes the old one. Row 0 is left out, and the row count of 2 then leaves
  // the header and one empty row. The caller has checked FGrid.
  for (int row = FGrid->rowCount() - 1; row >= 1; --row)
    for (int column = 0; column < FGrid->columnCount(); ++column)
      FGrid->setItem(row, column, nullptr);
  FGrid->setRowCount(2);
  FGrid->setColumnWidth(1, 64);
}

// Widens a column to its text but never narrows one of 200 pixels or less, so calls for several
// cells end at the widest. From a width of 64, a text of 10 characters gives 80, one of 5 (40
// pixels) changes nothing, and one of 30 (240 pixels) gives 200. A column already wider than 200
// is cut to 200.
void TGridPreviewController::FitColumn(int column, const std::string& text) {
  if (column >= FGrid->columnCount()) return;
  const int wanted = kCharWidth * static_cast<int>(Q(text).size());
  const int width = FGrid->columnWidth(column);
  if (width > kMaxFittedWidth)
    FGrid->setColumnWidth(column, kMaxFittedWidth);
  else if (width < wanted)
    FGrid->setColumnWidth(column, std::min(wanted, kMaxFittedWidth));
}

// The grid is emptied before the source is checked, so a missing source or one without columns
// leaves no rows of an earlier source behind.
void TGridPreviewController::ShowSampleRows() {
  if (FGrid == nullptr) return;
  ResetGrid();
  if (FSource == nullptr) return;
  const int columns = FSource->OriginColumnCount();
  if (columns <= 0) return;
  // One column more than the source has, for the row numbers in column 0.
  FGrid->setColumnCount(columns + 1);
  for (int column = 1; column <= columns; ++column) {
    if (const QTableWidgetItem* header = FGrid->item(0, column))
      FitColumn(column, Text(header->text()));
    FGrid->setItem(1, column, nullptr);
  }
  const auto& samples = FSource->SampleRows();
  // At most 10 rows are shown. With 3 samples the loop fills grid rows 1 to 3 and the grid ends
  // with 4 rows; with none it keeps the empty row left by ResetGrid.
  const int shown = std::min<int>(static_cast<int>(samples.size()), 10);
  for (int row = 1; row <= shown; ++row) {
    FGrid->setRowCount(row + 1);
    FGrid->setColumnWidth(0, 20);
    FGrid->setItem(row, 0, new QTableWidgetItem(QString::number(row)));
    const auto& values = samples[static_cast<std::size_t>(row - 1)];
    // A sample row may be shorter than the column count; its remaining cells stay empty.
    for (int column = 1; column <= columns && column <= static_cast<int>(values.size()); ++column) {
      const std::string& value = values[static_cast<std::size_t>(column - 1)];
      FGrid->setItem(row, column, new QTableWidgetItem(Q(value)));
      FitColumn(column, value);
    }
  }
}

// Writes the destination's field names into row 0 above the source columns they come from. It
// needs grid, source and destination, and returns quietly while one of them is not set.
void TGridPreviewController::ShowHeaders() {
  if (FGrid == nullptr || FSource == nullptr || FDest == nullptr) return;
  const int columns = FSource->OriginColumnCount();
  const int fields = FDest->GetFieldCount();
  // The headers may come before the sample rows: the grid has a column per source column.
  if (FGrid->columnCount() < columns + 1) FGrid->setColumnCount(columns + 1);
  auto setHeader = [this](int column, const std::string& text) {
    if (column >= FGrid->columnCount()) return;
    FGrid->setItem(0, column, new QTableWidgetItem(Q(text)));
    FitColumn(column, text);
  };
  // With equal counts each source column gets a header, an empty one if its position is negative.
  // The names go by selected position, not by column index, so a changed order of the selection is
  // followed.
  if (fields == columns) {
    for (int column = 0; column < columns; ++column) {
      const int position = FSource->SelectedPositionOf(column);
      setHeader(column + 1, position >= 0 ? FDest->GetFieldName(position) : std::string());
    }
    return;
  }
  // Without fields or columns there is nothing to match, and the headers already shown stay.
  if (fields == 0 || columns == 0) return;
  // Fewer or more fields than columns: old names are cleared first, since the loop below skips
  // columns without a field. With 3 columns at positions 0, -1 and 1 and 2 fields, the names go to
  // grid columns 1 and 3, and column 2 stays blank.
  for (int column = 0; column < FGrid->columnCount(); ++column) FGrid->setItem(0, column, nullptr);
  for (int column = 0; column < columns; ++column) {
    const int position = FSource->SelectedPositionOf(column);
    if (position >= 0 && position < fields) setHeader(column + 1, FDest->GetFieldName(position));
  }
}

// Sets widths to 0 and does not give a width back; a column selected again becomes visible when
// FitColumn next widens it for its text.
void TGridPreviewController::HideUnselectedColumns() {
  if (FGrid == nullptr || FSource == nullptr) return;
  for (int column = 0; column < FSource->OriginColumnCount(); ++column)
    if (!FSource->IsColumnSelected(column) && column + 1 < FGrid->columnCount())
      FGrid->setColumnWidth(column + 1, 0);
}

TBlobUnloadOptionForm::TBlobUnloadOptionForm(QWidget* parent)
    : QDialog(parent),
      FExportBlob(new QCheckBox("Export &BLOB", this)),
      FExportClob(new QCheckBox("Export &CLOB", this)),
      FToSeparateFile(new QCheckBox("To &Separate File", this)),
      FFolderRoot(new QLineEdit(this)),
      FFileCount(AddSpin(this, "edtFileCount", 1)) {
  setObjectName("BlobUnloadOptionForm");
  setWindowTitle("BLOB Unload Options");
  FExportBlob->setObjectName("chkExportBlob");
  FExportClob->setObjectName("chkExportClob");
  FToSeparateFile->setObjectName("chkToSeparateFile");
  FFolderRoot->setObjectName("edtBlobFolderRoot");
  auto* grid = new QGridLayout(this);
  grid->addWidget(FExportBlob, 0, 0, 1, 2);
  grid->addWidget(FExportClob, 1, 0, 1, 2);
  grid->addWidget(FToSeparateFile, 2, 0, 1, 2);
  grid->addWidget(AddLabel(this, "lblBlobFolderRoot", "Root Of BLOB Folder: "), 3, 0);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(FFolderRoot, 1);
  auto* browse = new QToolButton(this);
  browse->setObjectName("btnBrowseBlobFolderRoot");
  browse->setText("...");
  folderRow->addWidget(browse);
  grid->addLayout(folderRow, 3, 1);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(AddLabel(this, "lblEachFolder", "Each Folder Contains"));
  countRow->addWidget(FFileCount);
  countRow->addWidget(AddLabel(this, "lblFiles", "Files"));
  countRow->addStretch(1);
  grid->addLayout(countRow, 4, 0, 1, 2);
  grid->addWidget(AddLabel(this, "lblFolderName",
                           "Folder Name:  sequentially numbered,  8 digit (00000000,00000001)"),
                  5, 0, 1, 2);
  grid->addWidget(AddLabel(this, "lblFileName",
                           "File Name:  sequentially numbered,  8 digit (00000000,00000001)"),
                  6, 0, 1, 2);
  grid->setRowStretch(7, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Cancel");
  cancel->setAutoDefault(false);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 8, 0, 1, 2);
  // Matches the unchecked box at the start, as toggled is not sent until its state changes.
  FFolderRoot->setEnabled(false);
  FFileCount->setEnabled(false);
  connect(FToSeparateFile, &QCheckBox::toggled, this, Guarded([this](bool) { UpdateEnabled(); }));
  connect(
      browse, &QToolButton::clicked, this, Guarded([this] {
        // The browse button itself stays enabled, so the state of the folder field decides whether
        // it acts.
        if (!FFolderRoot->isEnabled()) return;
        if (auto folder = Dialogs().Folder(this, "Root Of BLOB Folder", Text(FFolderRoot->text())))
          FFolderRoot->setText(Q(*folder));
      }));
  connect(ok, &QPushButton::clicked, this, Guarded([this] {
            // Set before accept, which ends the modal run, so that Execute reads the new value.
            FConfirmed = true;
            accept();
          }));
  connect(cancel, &QPushButton::clicked, this, Guarded([this] {
            FConfirmed = false;
            reject();
          }));
  resize(480, 247);
}

void TBlobUnloadOptionForm::LoadFrom(const conversion::TBlobUnloadOptions& options) {
  FExportClob->setChecked(options.ExportClob());
  FExportBlob->setChecked(options.ExportBlob());
  FToSeparateFile->setChecked(options.ToSeparateFile());
  FFolderRoot->setText(
      Q(options.FolderRoot().empty() ? foundation::GetDocumentsPath() : options.FolderRoot()));
  // The spin box starts at 1 and cannot show 0, so 0 is replaced by the default count. After OK,
  // SaveTo stores the number shown, not the 0; the same holds for the folder filled in above.
  FFileCount->setValue(options.FolderFileCount() == 0
                           ? conversion::TBlobUnloadOptions::kDefaultFolderFileCount
                           : options.FolderFileCount());
  // setChecked sends toggled only on a change, so the fields are updated here for an unchanged box
  // too.
  UpdateEnabled();
}

void TBlobUnloadOptionForm::SaveTo(conversion::TBlobUnloadOptions& options) const {
  options.SetExportClob(FExportClob->isChecked());
  options.SetExportBlob(FExportBlob->isChecked());
  options.SetToSeparateFile(FToSeparateFile->isChecked());
  options.SetFolderRoot(Text(FFolderRoot->text()));
  options.SetFolderFileCount(FFileCount->value());
}

bool TBlobUnloadOptionForm::Execute() {
  // Cleared for each run, so closing the window without a button counts as not confirmed, even
  // after an earlier OK.
  FConfirmed = false;
  Dialogs().Exec(*this);
  return FConfirmed;
}

void TBlobUnloadOptionForm::SetBlobTypeName(const std::string& name) {
  FExportBlob->setText(Q("Export " + name));
}

void TBlobUnloadOptionForm::SetClobTypeName(const std::string& name) {
  FExportClob->setText(Q("Export " + name));
}

void TBlobUnloadOptionForm::UpdateEnabled() {
  FFolderRoot->setEnabled(FToSeparateFile->isChecked());
  FFileCount->setEnabled(FToSeparateFile->isChecked());
}

void TLobUnloadDetailUIPackage::Bind(QWidget* form) {
  FBlobButton = FindControlOrFailAs<QPushButton>(form, "btnBlobFieldSetting");
}

// The dialog has no parent widget; the controller owns it and uses it again for each click.
TLobUnloadDetailController::TLobUnloadDetailController(const std::string& blobTypeName,
                                                       const std::string& clobTypeName)
    : FLobForm(std::make_unique<TBlobUnloadOptionForm>(nullptr)) {
  FLobForm->SetBlobTypeName(blobTypeName);
  FLobForm->SetClobTypeName(clobTypeName);
}

TLobUnloadDetailController::~TLobUnloadDetailController() = default;

void TLobUnloadDetailController::InitUI() {
  auto* package = dynamic_cast<TLobUnloadDetailUIPackage*>(UIPackage());
  if (package == nullptr) throw EUi("Cast Error: TPartUIPackage to TLobUnloadDetailUIPackage");
  FBlobButton = package->BlobButton();
  // The connection ends with the button, not with the controller, so the controller has to live as
  // long as the button can be clicked.
  QObject::connect(FBlobButton, &QPushButton::clicked, FBlobButton,
                   Guarded([this] { ShowOptions(); }));
}

// Reloading at each call drops edits left over from a cancelled run. The model is changed only
// when Execute answers true; another model class, or none, raises an error before the dialog
// opens.
void TLobUnloadDetailController::ShowOptions() {
  auto* options = dynamic_cast<conversion::TBlobUnloadOptions*>(Model());
  if (options == nullptr) throw EUi("Cast Error: TDataConvertModel to TBlobUnloadOptions");
  FLobForm->LoadFrom(*options);
  if (FLobForm->Execute()) FLobForm->SaveTo(*options);
}

}  // namespace ui
