// The Excel destination of many items: one workbook per item in one folder ("DestFolder", read
// falls back to "DataFolder"), of the file type "Xls (Excel)" or "Xlsx (Excel 2007)"
// ("FileType"), with the rows per sheet ("RecordLimit"). Each item's workbook is made anew on
// every run with one sheet named after the source item. Two items of one run never share a
// file: when their names become the same file name ("A/B" and "A_B" both give "A_B.xlsx"), the
// later one is numbered ("A_B (2).xlsx") and the run's log says so.
#pragma once

#include "conversion/UFolderContainOptions.h"

#include <string>

namespace exporters {

class TExcelFolderContainOptions : public conversion::TDestSetContainOptions {
 public:
  static constexpr int kDefaultRecordLimit = 65536;
  static constexpr const char* kXlsFileType = "Xls (Excel)";
  static constexpr const char* kXlsxFileType = "Xlsx (Excel 2007)";

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const conversion::TDataConvertModel& other) const override;
  // The item's file is DestFolder/<destination item name>.<extension of FileType> (numbered when
  // an earlier item of the run wrote that file); its Excel
  // options take the source item name as sheet name, replace an existing file (kept as ".bak")
  // and take this RecordLimit. Throws when the destination is not an Excel file destination.
  void ConfigItem(conversion::TDestOptions& destOptions,
                  const conversion::TReferableItems& items) override;
  std::string GetDestDescription() const override { return FDestFolder; }

  // "xls", "xlsx", or empty for any other file type.
  static std::string FileTypeExtension(const std::string& fileType);

  const std::string& DestFolder() const { return FDestFolder; }
  void SetDestFolder(std::string value) { FDestFolder = std::move(value); }
  const std::string& FileType() const { return FFileType; }
  void SetFileType(std::string value) { FFileType = std::move(value); }
  int RecordLimit() const { return FRecordLimit; }
  void SetRecordLimit(int value) { FRecordLimit = value; }

 private:
  std::string ClaimFileName(const std::string& destItem, const std::string& sourceItem) const;

  std::string FDestFolder;
  std::string FFileType;
  int FRecordLimit = kDefaultRecordLimit;
};

}  // namespace exporters
