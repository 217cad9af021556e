#include "ui/UExcelExportViews.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UExportWizard.h"
#include "ui/UGuard.h"

#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "exporters/UExcelExportOptions.h"
#include "exporters/UExcelFolderContainOptions.h"
#include "exporters/UExcelObject.h"
#include "exporters/UExcelWriter.h"
#include "foundation/UFileUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <exception>
#include <filesystem>

namespace ui {

namespace {

std::string Text(const QString& text) {
  return text.toStdString();
}

// The rows of one sheet of a type, and the message a larger value shows.
int CutRecords(QWidget* parent, bool xlsx, int value) {
  const int limit = xlsx ? exporters::kXlsxDefaultRecordLimit : exporters::kXlsDefaultRecordLimit;
  if (value <= limit) return value;
  Dialogs().Message(
      parent, xlsx ? "xlsx file sheet max records 1048576." : "xls file sheet max records 65536.");
  return limit;
}

// The spin edit takes the value cut to the limit; the change this makes checks nothing again.
void CheckSpinLimit(QSpinBox* spin, bool xlsx, bool& checking) {
  if (checking) return;
  checking = true;
  const int value = CutRecords(spin->window(), xlsx, spin->value());
  if (value != spin->value()) spin->setValue(value);
  checking = false;
}

// A bare name lies in the documents folder, as the destination page takes it.
std::filesystem::path ResolvedPath(const std::string& fileName) {
  std::filesystem::path path(fileName);
  if (path.is_relative()) path = std::filesystem::path(DocumentsFolder()) / path;
  return path.lexically_normal();
}

}  // namespace

int LimitRecordsPerSheet(QWidget* parent, const std::string& fileName, int value) {
  return CutRecords(parent, exporters::IsXlsxFamily(fileName), value);
}

TExcelExportView::TExcelExportView(QWidget* form, TDataConvertView& view)
    : FReplace(FindControlOrFailAs<QCheckBox>(form, "chkNewFile")),
      FSheetName(FindControlOrFailAs<QComboBox>(form, "cbbSheetName")),
      FNewSheet(FindControlOrFailAs<QPushButton>(form, "btnNewSheet")),
      FRecordsPerSheet(FindControlOrFailAs<QSpinBox>(form, "edtRecordsPerSheet")),
      FWorkbook(std::make_unique<exporters::TNativeExcelObject>()) {
  view.RegisterEvent(FReplace, "OnClick", [this](std::function<void()> onChange) {
    return QObject::connect(FReplace, &QCheckBox::clicked, FReplace,
                            Guarded([onChange](bool) { onChange(); }));
  });
  view.RegisterEvent(FSheetName, "OnChange", [this](std::function<void()> onChange) {
    return QObject::connect(FSheetName, &QComboBox::activated, FSheetName,
                            Guarded([onChange](int) { onChange(); }));
  });
  view.RegisterEvent(FSheetName->lineEdit(), "OnChange", [this](std::function<void()> onChange) {
    return QObject::connect(FSheetName->lineEdit(), &QLineEdit::textEdited, FSheetName,
                            Guarded([onChange](const QString&) { onChange(); }));
  });
  QObject::connect(FNewSheet, &QPushButton::clicked, FNewSheet, Guarded([this, &view] {
                     AskNewSheet();
                     view.DoChange(FSheetName);
                   }));
  QObject::connect(FRecordsPerSheet, &QSpinBox::valueChanged, FRecordsPerSheet,
                   Guarded([this](int) { CheckRecordLimit(); }));
}

TExcelExportView::~TExcelExportView() = default;

void TExcelExportView::SetFileName(const std::string& fileName) {
  FFileName = fileName;
  SetRecordsPerSheet(exporters::SheetRowLimit(fileName));
  const QString trimmed = Q(fileName).trimmed();
  std::error_code error;
  const bool exists =
      !trimmed.isEmpty() && std::filesystem::is_regular_file(ResolvedPath(Text(trimmed)), error);
  FReplace->setEnabled(exists);
  // The name chosen so far stays: a workbook without that sheet gets it on the run.
  std::string chosen = SheetName();
  if (chosen.empty()) chosen = "Data";
  FSheetName->clear();
  if (exists) {
    try {
      // A fresh reader each time: the component keeps what an earlier read left.
      FWorkbook = std::make_unique<exporters::TNativeExcelObject>();
      FWorkbook->Load(ResolvedPath(Text(trimmed)).string());
      for (const std::string& name : FWorkbook->SheetNames()) FSheetName->addItem(Q(name));
    } catch (const std::exception& failure) {
      FSheetName->clear();
      SelectSheetName(chosen);
      HandleUiException(failure.what());
      return;
    }
  }
  SelectSheetName(chosen);
}

bool TExcelExportView::ReplaceExisting() const {
  return FReplace->isChecked();
}

void TExcelExportView::SetReplaceExisting(bool value) {
  FReplace->setChecked(value);
}

std::string TExcelExportView::SheetName() const {
  return Text(FSheetName->currentText());
}

void TExcelExportView::SelectSheetName(const std::string& name) {
  const int index = FSheetName->findText(Q(name));
  if (index >= 0) {
    FSheetName->setCurrentIndex(index);
    return;
  }
  FSheetName->setCurrentIndex(-1);
  FSheetName->setEditText(Q(name));
}

int TExcelExportView::RecordsPerSheet() const {
  return FRecordsPerSheet->value();
}

void TExcelExportView::SetRecordsPerSheet(int value) {
  FRecordsPerSheet->setValue(value);
}

bool TExcelExportView::Validate() {
  if (!FSheetName->currentText().trimmed().isEmpty()) return true;
  Dialogs().Message(FSheetName->window(), "choice or input sheet name");
  FSheetName->setFocus();
  return false;
}

void TExcelExportView::UpdateView(const exporters::TExcelExportOptions& options,
                                  const std::string& fileName) {
  SetFileName(fileName);
  SetReplaceExisting(options.ReplaceExistFile());
  SelectSheetName(options.SheetName());
  SetRecordsPerSheet(options.RecordLimit());
}

void TExcelExportView::UpdateModel(exporters::TExcelExportOptions& options) const {
  options.SetReplaceExistFile(ReplaceExisting());
  options.SetSheetName(SheetName());
  options.SetRecordLimit(RecordsPerSheet());
  options.SetSaveType(SaveType());
}

void TExcelExportView::AskNewSheet() {
  const auto name = Dialogs().Input(FSheetName->window(), "New Sheet", "Sheet Name", "");
  if (!name || name->empty()) return;
  if (FSheetName->findText(Q(*name)) < 0) FSheetName->addItem(Q(*name));
  SelectSheetName(*name);
}

void TExcelExportView::CheckRecordLimit() {
  CheckSpinLimit(FRecordsPerSheet, exporters::IsXlsxFamily(FFileName), FChecking);
}

namespace {

// ---- the folder page of workbooks ("ExcelSet"), made by its role ----

class TExcelFolderContainController : public TDestSetContainController {
 public:
  exporters::TExcelFolderContainOptions& Folder() const {
    return *foundation::TRttiUtil::Cast<exporters::TExcelFolderContainOptions>(Model());
  }

  void InitUI() override {
    SetView(std::make_unique<TDataConvertView>());
    auto* page = dynamic_cast<TPagePackage*>(UIPackage());
    if (page == nullptr) throw EUi("Cast Error: TPartUIPackage to TPagePackage");
    QWidget* form = page->Form();
    FFolder = FindControlOrFailAs<QLineEdit>(form, "edtDataFolder");
    FindControlOrFailAs<QComboBox>(form, "cbbEncoding");
    FFileType = FindControlOrFailAs<TRadioGroup>(form, "rgFileType");
    FRecordsPerSheet = FindControlOrFailAs<QSpinBox>(form, "edtRecordsPerSheet");
    // The page proposes export_tables in the documents folder and makes it when it is missing.
    const std::string proposed = foundation::GetDocumentsPath() + "/export_tables";
    std::error_code ignored;
    std::filesystem::create_directories(proposed, ignored);
    FFolder->setText(Q(proposed));
    if (Folder().DestFolder().empty()) Folder().SetDestFolder(proposed);
    View()->RegisterEvent(FFolder, "OnChange", [this](std::function<void()> onChange) {
      return QObject::connect(FFolder, &QLineEdit::textEdited, FFolder,
                              Guarded([onChange](const QString&) { onChange(); }));
    });
    FFileType->OnClick = [this] {
      TypeChosen();
      if (!View()->Detached()) View()->DoChange(FFileType);
    };
    QObject::connect(FRecordsPerSheet, &QSpinBox::valueChanged, FRecordsPerSheet,
                     Guarded([this](int) { CheckSpinLimit(FRecordsPerSheet, Xlsx(), FChecking); }));
  }

  void UpdateView() override {
    View()->DisableEvents();
    FFolder->setText(Q(Folder().DestFolder()));
    // A type the group lacks shows as the first, with its rows per sheet.
    const auto items = FFileType->Items();
    int index = 0;
    for (std::size_t item = 0; item < items.size(); ++item)
      if (items[item] == Folder().FileType()) index = static_cast<int>(item);
    FFileType->SetItemIndex(index);
    TypeChosen();
    FRecordsPerSheet->setValue(Folder().RecordLimit());
    View()->EnableEvents();
  }

  void UpdateModel() override {
    Folder().SetDestFolder(Text(FFolder->text().trimmed()));
    Folder().SetFileType(FFileType->SelectedText());
    Folder().SetRecordLimit(FRecordsPerSheet->value());
  }

  bool Validate() override {
    const std::string folder = Text(FFolder->text().trimmed());
    std::string message;
    std::error_code error;
    if (folder.empty())
      message = "Please choice data file folder.";
    else if (!std::filesystem::is_directory(folder, error))
      message = "Directory \"" + folder + "\" not exists.";
    if (message.empty()) return true;
    Dialogs().Message(FFolder->window(), message);
    FFolder->setFocus();
    return false;
  }

 private:
  bool Xlsx() const {
    return FFileType->SelectedText() == exporters::TExcelFolderContainOptions::kXlsxFileType;
  }

  void TypeChosen() {
    FRecordsPerSheet->setValue(Xlsx() ? exporters::kXlsxDefaultRecordLimit
                                      : exporters::kXlsDefaultRecordLimit);
  }

  QLineEdit* FFolder = nullptr;
  TRadioGroup* FFileType = nullptr;
  QSpinBox* FRecordsPerSheet = nullptr;
  bool FChecking = false;
};

BRANNOCH_REGISTER_CLASS(TExcelFolderContainController);

}  // namespace

}  // namespace ui
