// The programming interface over the workbook: the list of sheets with their names, insertion
// and deletion of sheets, and cell access by column and row (0-based) on each sheet. The
// exporter and the package writer use these operations only.
#pragma once

#include "spreadsheet/core/cells/XLSCellMMU5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

class TXc12DataWorksheet;
class TXc12Manager;
class TXLSComments;
class TXLSWorkbook;

// Characters a sheet name cannot hold; SetName turns each into "_".
inline constexpr std::string_view kSheetNameInvalidChars = "[]:*?/\\";
// Characters of a sheet name that are kept (counted in UTF-16 units).
inline constexpr std::size_t kMaxSheetNameLength = 31;

// The text cut to 31 characters with the characters of kSheetNameInvalidChars turned into "_".
std::string CleanSheetName(std::string_view text);

// One sheet of the workbook over its model sheet (name, cells, used area, page setup).
class TXLSWorksheet {
 public:
  // The sheet's page setup gets the manager's paper size when it has none.
  TXLSWorksheet(TXc12Manager& manager, TXLSWorkbook& workbook, TXc12DataWorksheet& model);
  ~TXLSWorksheet();
  TXLSWorksheet(const TXLSWorksheet&) = delete;
  TXLSWorksheet& operator=(const TXLSWorksheet&) = delete;

  const std::string& GetName() const;
  // Cut to 31 characters, the characters of kSheetNameInvalidChars replaced by "_". A name
  // another sheet has (case ignored) keeps the old name and gives warning 3003.
  void SetName(std::string_view text);
  // Sets the name without any check (the workbook's own unique names).
  void AssignName(std::string name);

  // The last row / column of the stored used area: -1 for a sheet created empty.
  int GetLastRow() const;
  int GetLastCol() const;
  ssruntime::TXLSCellArea GetDimension() const;
  // Non-blank cells only; with none the area is 2,147,483,647 .. -2,147,483,646.
  void CalcDimensions();
  // Blank cells and attribute-only rows count; an empty store gives 0, 0, 0, 0.
  void UpdateDimension();

  void SetAsFloat(int col, int row, double value);
  void SetAsString(int col, int row, std::string_view text);
  // Empty for no cell; numbers in the shortest form with the process's decimal separator.
  std::string GetAsString(int col, int row);
  // The XF a new cell at that place gets.
  int GetDefaultXF(int col, int row);
  // True when the first row in the store holds no cell.
  bool IsEmpty();

  // The paper size of the page setup (never 0 once the sheet exists).
  int GetPaperSize() const;
  void SetPaperSize(int value);

  int Index() const;
  TXLSCellMMU& Cells();
  TXc12DataWorksheet& Model() const { return FModel; }
  // The sheet's comments, made over the model's on first use.
  TXLSComments& Comments();

 private:
  TXc12Manager& FManager;
  TXLSWorkbook& FWorkbook;
  TXc12DataWorksheet& FModel;
  std::unique_ptr<TXLSComments> FComments;
};

class TXLSWorkbook {
 public:
  explicit TXLSWorkbook(TXc12Manager& manager);
  virtual ~TXLSWorkbook();
  TXLSWorkbook(const TXLSWorkbook&) = delete;
  TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

  int Count() const { return static_cast<int>(FSheets.size()); }
  // Raises "List index out of bounds (N)" outside 0..Count-1.
  TXLSWorksheet& GetItems(int index) const;
  // The first sheet of that name, case ignored; null when none.
  TXLSWorksheet* SheetByName(std::string_view name) const;
  // "Sheet" + (i + Count) for the first i in 0..1000 no sheet has; raises "Can not create
  // unique worksheet name" when every candidate is taken.
  std::string UniqueSheetName() const;
  TXLSWorksheet& Add();
  // count new sheets placed before the sheet at index (index = Count appends); nothing unless
  // index >= 0 and count > 0. Raises "List index out of bounds (N)" for index > Count.
  void Insert(int index, int count);
  // The sheets index .. index + count - 1; nothing when index is outside the list or count < 1.
  void Delete(int index, int count);
  // Every sheet goes.
  void Clear();
  // After a read: one sheet over each model sheet the reader made, in their order.
  void AttachModelSheets();
  void UpdateDimensions();
  void BeforeWrite() { UpdateDimensions(); }

  TXc12Manager& GetManager() const { return FManager; }

 private:
  TXc12Manager& FManager;
  std::string FBaseName = "Sheet";
  std::vector<std::unique_ptr<TXLSWorksheet>> FSheets;
};

}  // namespace sscore
