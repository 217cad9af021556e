// Base of every per-format export options class (text, Excel, XML, JSON, HTML, SQL): the format's
// own settings, the writer it makes for a run and the table structure of the destination
// columns.
#pragma once

#include "conversion/UDataConvertModel.h"
#include "conversion/UDataWriter.h"
#include "conversion/UNameValueList.h"
#include "conversion/UTableStruct.h"

#include "foundation/UDateFormatMatcher.h"

#include <memory>
#include <string>
#include <vector>

namespace conversion {

// The date-format matcher of a file destination: it guesses the format of every column from
// sample rows with the parser of the table structure it was made on (not owned), so a change
// of engine is seen at once.
class TFileDateFormatMatcher : public foundation::TDateFormatMatcher {
 public:
  explicit TFileDateFormatMatcher(TTableStruct& tableStruct) : FTableStruct(tableStruct) {}

  foundation::TDateFormatParser* GetParser() const override { return &FTableStruct.DateParser(); }
  // The engine format of the column's detected format; empty when nothing is detected, for
  // Excel serials and for "yyyymm" digits, which a file keeps as numbers.
  std::string DetectColumnFormat(std::size_t columnIndex,
                                 const foundation::TSampleRows& samples) override;
  bool CanDetect() const override { return true; }
  bool AcceptsColumn(const std::string& /*columnName*/) const override { return true; }

 private:
  TTableStruct& FTableStruct;
};

class TFileExportOptions : public TDataConvertModel {
 public:
  TFileExportOptions();
  ~TFileExportOptions() override;

  // Copies the format settings of another options object of the same format.
  virtual void Assign(const TFileExportOptions& other) = 0;
  // Makes the format's writer; it becomes Writer.
  virtual void CreateWriter() = 0;
  // Hands the format's settings and the table structure to the writer.
  virtual void ConfigureWriter() = 0;
  virtual void SetDefaultNames(const std::string& /*itemName*/) {}
  virtual std::string GetExportDescription() const { return ""; }
  virtual std::string GetFileKind() const { return ""; }
  virtual std::string GetDefaultExt() const { return ""; }
  // The encoding of a session whose file names none.
  virtual std::string GetDefaultEncoding() const { return "ANSI"; }

  // A new matcher on the table structure, owned by the caller.
  std::unique_ptr<TFileDateFormatMatcher> CreateDateFormatMatcher() {
    return std::make_unique<TFileDateFormatMatcher>(*FTableStruct);
  }
  void FreeWriter() { FWriter.reset(); }
  // Each list is copied into the table structure.
  void SetColumnLists(const std::vector<std::string>& names, const TNameValueList& dateFormats,
                      const std::vector<std::string>& numericColumns,
                      const TNameValueList& nullIfs);

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value) { FFileName = std::move(value); }
  TFileWriter* Writer() const { return FWriter.get(); }
  TTableStruct& TableStruct() { return *FTableStruct; }

 protected:
  void SetWriter(std::unique_ptr<TFileWriter> writer) { FWriter = std::move(writer); }

 private:
  std::string FFileName;
  std::unique_ptr<TFileWriter> FWriter;
  std::unique_ptr<TTableStruct> FTableStruct;
};

}  // namespace conversion
