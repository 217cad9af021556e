// Export options of the Excel destination: the sheet that receives the rows ("SheetName"), what
// happens to an existing sheet ("SaveType": "Replace" replaces it, anything else appends), the
// rows per sheet with the header ("RecordLimit") and whether an existing file is replaced by a
// new workbook ("ReplaceExistFile").
#pragma once

#include "conversion/UFileExportOptions.h"

#include <string>

namespace exporters {

class TDirectExcelWriter;

class TExcelExportOptions : public conversion::TFileExportOptions {
 public:
  static constexpr int kDefaultRecordLimit = 65536;

  // ReplaceExistFile is written -1 (true) or 0.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // Missing keys: empty sheet name and save type, RecordLimit 65536, ReplaceExistFile false.
  // ReplaceExistFile is true for any non-zero number and for the word True.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const conversion::TDataConvertModel& other) const override;
  void Assign(const conversion::TFileExportOptions& other) override;
  // A new TDirectExcelWriter.
  void CreateWriter() override;
  void ConfigureWriter() override;
  // "Sheet: " + SheetName.
  std::string GetExportDescription() const override { return "Sheet: " + FSheetName; }

  const std::string& SheetName() const { return FSheetName; }
  void SetSheetName(std::string value) { FSheetName = std::move(value); }
  const std::string& SaveType() const { return FSaveType; }
  void SetSaveType(std::string value) { FSaveType = std::move(value); }
  int RecordLimit() const { return FRecordLimit; }
  void SetRecordLimit(int value) { FRecordLimit = value; }
  bool ReplaceExistFile() const { return FReplaceExistFile; }
  void SetReplaceExistFile(bool value) { FReplaceExistFile = value; }
  TDirectExcelWriter* ExcelWriter() const;

 private:
  std::string FSheetName;
  std::string FSaveType;
  int FRecordLimit = kDefaultRecordLimit;
  bool FReplaceExistFile = false;
};

}  // namespace exporters
