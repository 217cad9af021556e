// The Excel halves of the destination pages: the page of one workbook (the sheet to write, the
// sheets of an existing workbook, the rows per sheet) and the folder page of workbooks (file type
// and rows per sheet), each over the controls its form names.
#pragma once

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace exporters {
class TExcelExportOptions;
class TNativeExcelObject;
}  // namespace exporters

namespace ui {

class TDataConvertView;
class TRadioGroup;

// The rows one sheet holds, by the extension of the file name as the writer tells the types
// apart; a larger value shows "xls file sheet max records 65536." or "xlsx file sheet max
// records 1048576." and is cut to that limit.
int LimitRecordsPerSheet(QWidget* parent, const std::string& fileName, int value);

class TExcelExportView {
 public:
  // Binds "chkNewFile", "cbbSheetName", "btnNewSheet" and "edtRecordsPerSheet" of the form and
  // registers their user changes with the view.
  TExcelExportView(QWidget* form, TDataConvertView& view);
  ~TExcelExportView();
  TExcelExportView(const TExcelExportView&) = delete;
  TExcelExportView& operator=(const TExcelExportView&) = delete;

  // The rows per sheet of the file's type; "Replace Existing File" only for an existing file;
  // the sheet list := the sheets of an existing workbook that hold rows. The sheet name chosen
  // so far stays ("Data" when none), selected when the workbook has it. A workbook that cannot
  // be read goes to the application's error window and leaves the list empty.
  void SetFileName(const std::string& fileName);
  bool ReplaceExisting() const;
  void SetReplaceExisting(bool value);
  std::string SheetName() const;
  // The listed sheet of that name, else the name as typed: another sheet is never chosen.
  void SelectSheetName(const std::string& name);
  // The form has no save type of its own: every run replaces its sheet.
  std::string SaveType() const { return "Replace"; }
  int RecordsPerSheet() const;
  void SetRecordsPerSheet(int value);
  // An empty sheet name shows "choice or input sheet name".
  bool Validate();

  void UpdateView(const exporters::TExcelExportOptions& options, const std::string& fileName);
  void UpdateModel(exporters::TExcelExportOptions& options) const;

 private:
  void AskNewSheet();
  void CheckRecordLimit();

  QCheckBox* FReplace;
  QComboBox* FSheetName;
  QPushButton* FNewSheet;
  QSpinBox* FRecordsPerSheet;
  std::string FFileName;
  std::unique_ptr<exporters::TNativeExcelObject> FWorkbook;
  bool FChecking = false;
};

}  // namespace ui
