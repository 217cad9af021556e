// The workbook reader of the Excel page: when the chosen output file already exists, the page
// reads it to offer the sheets that hold rows. TExcelObject keeps the sheet names, the rows of
// each sheet and the header texts; TNativeExcelObject reads them through the workbook component.
#pragma once

#include "foundation/URttiUtil.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace sscore {
class TTessaroon5;
class TXLSWorksheet;
}  // namespace sscore

namespace exporters {

// A cell's value: the unsigned byte 0 for no cell or a blank one, a Boolean, a number or a text
// (string cells, string results and error texts).
using TCellVariant = std::variant<std::uint8_t, bool, double, std::string>;

class TExcelObject : public foundation::TObject {
 public:
  // Clears what an earlier load found, reads the file (OpenFile) and analyzes it.
  void Load(const std::string& file);
  // Names, row counts and header texts of every sheet; then the sheets without rows leave
  // SheetNames (their row counts and header texts stay) and TotalRows sums the rest.
  void Analyze();

  virtual void OpenFile() = 0;
  // Whether the sheet SheetNames[index] counted no row.
  virtual bool IsSheetEmpty(int index) = 0;
  // SheetNames := the name of every sheet, in workbook order.
  virtual void LoadSheetNames() = 0;
  virtual void AfterLoadSheetNames() {}
  virtual int GetSheetRowCount(int index) = 0;
  // The texts of the first row of the sheet.
  virtual std::vector<std::string> GetSheetColumnNames(int index) = 0;
  virtual void SetCurrentSheet(int index) = 0;
  virtual void BeginRead() = 0;
  virtual void EndRead() = 0;
  // Rows and columns are counted from 1, row first.
  virtual TCellVariant GetCellVariant(int row, int column) = 0;
  virtual std::string GetCellText(int row, int column) = 0;
  virtual std::string GetCellDisplayText(int row, int column) = 0;

  const std::string& FileName() const { return FFileName; }
  int CurrentSheet() const { return FCurrentSheet; }
  const std::vector<std::string>& SheetNames() const { return FSheetNames; }
  int TotalRows() const { return FTotalRows; }
  // The rows counted for the sheet of that name; 0 when it was not counted.
  int RowCount(const std::string& sheetName) const;
  // The header texts read for the sheet of that name; empty when none were read.
  const std::vector<std::string>& ColumnNames(const std::string& sheetName) const;

 protected:
  std::vector<std::string>& MutableSheetNames() { return FSheetNames; }
  void SetCurrentSheetIndex(int index) { FCurrentSheet = index; }

 private:
  std::string FFileName;
  int FCurrentSheet = 0;
  std::vector<std::string> FSheetNames;
  int FTotalRows = 0;
  std::map<std::string, int> FRowCounts;
  std::map<std::string, std::vector<std::string>> FColumnNames;
};

// The reader over the workbook component; the workbook lives as long as the object.
class TNativeExcelObject : public TExcelObject {
 public:
  TNativeExcelObject();
  ~TNativeExcelObject() override;

  // Reads FileName; a failure raises "Can not read file "F" as Excel file: " + the reason.
  void OpenFile() override;
  bool IsSheetEmpty(int index) override;
  void LoadSheetNames() override;
  // The last row of the cells that are not blank, plus one; 0 for a sheet without such cells.
  int GetSheetRowCount(int index) override;
  // Row 0, columns 0 .. the last column of the sheet's used area.
  std::vector<std::string> GetSheetColumnNames(int index) override;
  void SetCurrentSheet(int index) override { SetCurrentSheetIndex(index); }
  void BeginRead() override {}
  void EndRead() override {}
  TCellVariant GetCellVariant(int row, int column) override;
  std::string GetCellText(int row, int column) override;
  // Until the number formats are rendered, the text GetCellText gives.
  std::string GetCellDisplayText(int row, int column) override;

  sscore::TTessaroon5& Workbook() const { return *FWorkbook; }

 private:
  sscore::TXLSWorksheet& Sheet(int index) const;

  std::unique_ptr<sscore::TTessaroon5> FWorkbook;
};

}  // namespace exporters
