// The Excel halves of the destination pages: the page of one workbook (the sheet to write, the
// sheets of an existing workbook, the rows per sheet) and the folder page of workbooks (file type
// and rows per sheet), each over the controls its form names.
#pragma once

#include "ui/UConvertSessionViewConfiguration.h"

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace exporters {
class TExcelExportOptions;
class TExcelFolderContainOptions;
class TNativeExcelObject;
}  // namespace exporters

namespace ui {

class TRadioGroup;

// Why a new sheet cannot be named so: the characters : \ / ? * [ ], an apostrophe at either
// end, more than 31 characters, an empty name and the reserved name "History" are what
// workbooks refuse (a writer would write another name). Empty when the name can be written as
// it is.
std::string WhySheetNameRefused(const std::string& name);

// The rows one sheet holds, by the extension of the file name as the writer tells the types
// apart; a larger value shows "xls file sheet max records 65536." or "xlsx file sheet max
// records 1048576." and is cut to that limit.
int LimitRecordsPerSheet(QWidget* parent, const std::string& fileName, int value);

// "chkNewFile", "cbbSheetName", "btnNewSheet" and "edtRecordsPerSheet" of the page, and
// "rgSaveType" and "lblReadWorkbook" when the page has them.
class TExcelExportUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override;
  QCheckBox* ReplaceCheck() const { return FReplaceCheck; }
  QComboBox* SheetNameCombo() const { return FSheetNameCombo; }
  QPushButton* NewSheetButton() const { return FNewSheetButton; }
  QSpinBox* RecordsPerSheetEdit() const { return FRecordsPerSheetEdit; }
  TRadioGroup* SaveTypeGroup() const { return FSaveTypeGroup; }
  QLabel* ReadingLine() const { return FReadingLine; }

 private:
  TRadioGroup* FSaveTypeGroup = nullptr;
  QLabel* FReadingLine = nullptr;
  QCheckBox* FReplaceCheck = nullptr;
  QComboBox* FSheetNameCombo = nullptr;
  QPushButton* FNewSheetButton = nullptr;
  QSpinBox* FRecordsPerSheetEdit = nullptr;
};

class TExcelExportView : public TDataConvertView {
 public:
  // The replace box, the sheet name (chosen or typed) and a new sheet are the page's changes.
  explicit TExcelExportView(TExcelExportUIPackage& package);
  ~TExcelExportView() override;
  TExcelExportView(const TExcelExportView&) = delete;
  TExcelExportView& operator=(const TExcelExportView&) = delete;

  // The rows per sheet of the file's type; "Replace Existing File" only for an existing file;
  // the sheet list := the sheets of an existing workbook that hold rows. The sheet name chosen
  // so far stays ("Data" when none), selected when the workbook has it. A workbook that cannot
  // be read leaves the list empty; Validate says why.
  void SetFileName(const std::string& fileName);
  bool ReplaceExisting() const;
  void SetReplaceExisting(bool value);
  std::string SheetName() const;
  // The listed sheet of that name, else the name as typed: another sheet is never chosen.
  void SelectSheetName(const std::string& name);
  // "Replace" or "Append": what a run does to an existing sheet ("Replace" on a page without
  // the choice).
  std::string SaveType() const;
  // "Replace" (any case) picks Replace; any other text Append, as the writer takes it.
  void SetSaveType(const std::string& saveType);
  int RecordsPerSheet() const;
  void SetRecordsPerSheet(int value);
  // An empty sheet name shows "choice or input sheet name"; a new sheet's name that a workbook
  // cannot hold (WhySheetNameRefused) is refused. An existing workbook the run cannot use
  // (unreadable, encrypted, read-only) is refused with the reason in plain words.
  bool Validate() override;
  // Before a run only (saving the session leaves the workbook alone): replacing a sheet that
  // holds rows is asked first (No by default), its rows counted as the workbook is now (a run
  // may have added some since the page read it).
  bool ConfirmRun() override;
  const std::string& FileName() const { return FFileName; }

  void UpdateView(const exporters::TExcelExportOptions& options, const std::string& fileName);
  void UpdateModel(exporters::TExcelExportOptions& options) const;

 private:
  void AskNewSheet();
  void CheckRecordLimit();
  // The sheet and save type follow whether an existing workbook is kept.
  void UpdateEnabled();
  // Why the existing workbook cannot take the run's sheet (empty when it can).
  std::string WhyUnusable() const;
  // Reads the sheets of the existing workbook into the list (the text of the sheet name stays);
  // meanwhile the pointer is busy and the page's reading line says what is read.
  void ReadWorkbook();
  // Reads the workbook again when the file changed since it was read.
  void RereadIfChanged();
  // The rows of the listed sheet that the run would replace (0 when it replaces none).
  int RowsReplaced() const;

  QCheckBox* FReplace;
  QComboBox* FSheetName;
  QPushButton* FNewSheet;
  QSpinBox* FRecordsPerSheet;
  std::string FFileName;
  TRadioGroup* FSaveType;
  QLabel* FReadingLine;
  std::unique_ptr<exporters::TNativeExcelObject> FWorkbook;
  std::string FReadError;  // why the existing workbook could not be read
  std::string FReadStamp;  // the file's size and time of change when it was read
  bool FExists = false;    // the file names an existing file
  bool FChecking = false;
};

class TExcelExportController : public TFileExportController {
 public:
  exporters::TExcelExportOptions& Excel() const;
  TExcelExportView& ExcelView() const;
  void InitUI() override;
  // The sheets of the workbook the options name.
  void UpdateView() override;
  void UpdateModel() override;
  // Another file (typed or browsed) lists that workbook's sheets.
  void FileNameChanged(const std::string& fileName) override;
  // The sheet takes the item's name, and the rows per sheet the file's type.
  void SourceChanged(conversion::TSourceOptions* source) override;
};

// ---- the folder page of workbooks ----

// "edtDataFolder", "cbbEncoding", "rgFileType" and "edtRecordsPerSheet".
class TExcelFolderContainUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override;
  QLineEdit* FolderEdit() const { return FFolderEdit; }
  QComboBox* EncodingCombo() const { return FEncodingCombo; }
  TRadioGroup* FileTypeGroup() const { return FFileTypeGroup; }
  QSpinBox* RecordsPerSheetEdit() const { return FRecordsPerSheetEdit; }

 private:
  QLineEdit* FFolderEdit = nullptr;
  QComboBox* FEncodingCombo = nullptr;
  TRadioGroup* FFileTypeGroup = nullptr;
  QSpinBox* FRecordsPerSheetEdit = nullptr;
};

class TExcelFolderContainView : public TDataConvertView {
 public:
  // Proposes export_tables in the documents folder and makes it when it is missing; a type
  // chosen gives its rows per sheet.
  explicit TExcelFolderContainView(TExcelFolderContainUIPackage& package);
  std::string GetFolder() const;
  void SetFolder(const std::string& folder);
  std::string FileType() const;
  // A type the group lacks shows as the first, with its rows per sheet.
  void SetFileType(const std::string& type);
  int RecordsPerSheet() const;
  void SetRecordsPerSheet(int value);
  // "Please choice data file folder." or "Directory "<folder>" not exists.".
  bool Validate() override;

 private:
  bool Xlsx() const;
  void TypeChosen();

  QLineEdit* FFolderEdit;
  TRadioGroup* FFileTypeGroup;
  QSpinBox* FRecordsPerSheetEdit;
  bool FChecking = false;
};

class TExcelFolderContainController : public TDestSetContainController {
 public:
  exporters::TExcelFolderContainOptions& Folder() const;
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
};

}  // namespace ui
