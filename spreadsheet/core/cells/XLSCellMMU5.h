// The cell store of one sheet: every cell's value in its smallest exact encoding, its cell
// format (XF) index, strings as uses of the shared-string table, formulas with their last
// result, the attribute record of every row, the used area and a walk cursor. The writers walk
// it with the cursor and decode entries in place from the layout below.
//
// Type byte of an entry: bits 0-4 the storage code, 0x40 an XF index comes first, 0x80 a
// variable entry (formulas). Codes: 1 blank (always with the XF prefix), 2 int8, 3 int16,
// 4 int32, 5 int32 hundredths, 6 int32 ten-thousandths, 7 single, 8 double, 9 string index u16,
// 10 string index int32, 11 boolean, 12 error, 20-23 formula with a number, string, boolean or
// error result.
#pragma once

#include "spreadsheet/core/cells/XLSMMU5.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

class TXc12DataSST;
class TXc12DataStyleSheet;
class TXc12XFEditor;

enum TXLSCellType {
  xctNone,
  xctBlank,
  xctBoolean,
  xctError,
  xctString,
  xctFloat,
  xctFloatFormula,
  xctStringFormula,
  xctBooleanFormula,
  xctErrorFormula
};

enum TXLSCellFormulaType {
  xcftNormal,
  xcftArray,
  xcftDataTable,
  xcftArrayChild,
  xcftArrayChild97,
  xcftDataTableChild
};

// Storage codes (bits 0-4 of the type byte).
enum : std::uint8_t {
  kCellBlank = 1,
  kCellInt8 = 2,
  kCellInt16 = 3,
  kCellInt32 = 4,
  kCellHundredths = 5,
  kCellTenThousandths = 6,
  kCellSingle = 7,
  kCellDouble = 8,
  kCellStringU16 = 9,
  kCellStringInt32 = 10,
  kCellBoolean = 11,
  kCellError = 12,
  kCellFloatFormula = 20,
  kCellStringFormula = 21,
  kCellBooleanFormula = 22,
  kCellErrorFormula = 23
};
constexpr std::uint8_t kCellCodeMask = 0x1F;
constexpr std::uint8_t kCellXFFlag = 0x40;

// A number as the store keeps it: the storage code and the payload bytes (little-endian).
struct TXLSEncodedFloat {
  std::uint8_t Code = kCellDouble;
  std::uint8_t Size = 8;
  std::uint8_t Bytes[8] = {};
};

// The scratch record through which one formula cell is written and read.
class TXLSFormulaHelper {
 public:
  TXLSFormulaHelper() { Clear(); }
  void Clear();

  int Col = -1;
  int Row = -1;
  int AnchorCol = 0;  // child types: the cell that holds the array or table formula
  int AnchorRow = 0;
  int XF = 0;
  std::string Formula;  // text of a formula stored uncompiled
  TXLSCellFormulaType FormulaType = xcftNormal;

  // Compiled formula: owned copy starting with its marker (0xFF tokens; 0xFE, u16 array length,
  // tokens, array data), or a buffer owned elsewhere (SetPtgsRef; the caller sets the size).
  void SetPtgs(const std::uint8_t* tokens, int length);
  void SetPtgsWithArray(const std::uint8_t* tokens, int tokenLength, int arrayLength);
  void SetStoredPtgs(const std::uint8_t* bytes, int size);
  void SetPtgsRef(const std::uint8_t* address);
  void SetPtgsSize(int size) { FPtgsSize = size; }
  bool HasPtgs() const { return FPtgsSize > 0; }
  const std::uint8_t* Ptgs() const { return FPtgs; }
  int PtgsSize() const { return FPtgsSize; }

  TXLSCellType ResultKind() const { return FResultKind; }
  // A formula without a cached result (as some programs write them): it keeps the number 0 as
  // its result here and is written back without one, so that readers calculate it. Setting a
  // result ends that.
  void SetNoResult();
  bool NoResult() const { return FNoResult; }
  void SetNumResult(double value);
  void SetStrResult(std::string text);
  void SetBoolResult(bool value);
  // Raises "Invalid error value" for 0.
  void SetErrorResult(int error);
  double GetNumResult() const { return FNumResult; }
  const std::string& GetStrResult() const { return FStrResult; }
  bool GetBoolResult() const { return FByteResult != 0; }
  int GetErrorResult() const { return FByteResult; }
  std::string GetErrorResultText() const;

  // Target area of an array or shared formula; an empty text clears it.
  void SetRefText(std::string_view text);
  void SetRefArea(int col1, int row1, int col2, int row2);
  std::string GetRefText() const;
  bool HasRefArea() const { return FHasArea; }
  const ssruntime::TXLSCellArea& RefArea() const { return FArea; }

  // Data-table input cells (column 0xFFFF: unset).
  void SetR1Text(std::string_view text);
  void SetR2Text(std::string_view text);
  void SetR1(int col, int row);
  void SetR2(int col, int row);
  std::string GetR1Text() const;
  std::string GetR2Text() const;
  bool IsDataTable() const { return FDataTable; }
  std::uint8_t DataTableOptions = 0;

  // Entry length: options, XF, result, body, area, data table.
  int CalcEntrySize() const;

 private:
  friend class TXLSCellMMU;
  void FreePtgs();

  std::vector<std::uint8_t> FOwnedPtgs;
  const std::uint8_t* FPtgs = nullptr;
  int FPtgsSize = -1;
  mutable bool FAllBelow256 = true;  // set while sizing: the text is stored 8-bit
  TXLSCellType FResultKind = xctNone;
  bool FNoResult = false;
  double FNumResult = 0;
  std::uint8_t FByteResult = 0;
  std::string FStrResult;
  bool FHasArea = false;
  ssruntime::TXLSCellArea FArea;
  bool FDataTable = false;
  int FR1Col = 0xFFFF;
  int FR1Row = 0;
  int FR2Col = 0xFFFF;
  int FR2Row = 0;
};

class TXLSCellMMU : public ssruntime::TXLSCellMMU {
 public:
  TXLSCellMMU(int sheetIndex, TXc12DataStyleSheet& styles, TXc12DataSST& sst);
  ~TXLSCellMMU() override;
  TXLSCellMMU(const TXLSCellMMU&) = delete;
  TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

  void Clear();
  // Swaps the cells of the two stores (their blocks, used area and formula flag); both start
  // their walks over. The store given the rows of a sheet can be walked on another thread
  // while the sheet goes on in this one.
  void SwapCells(TXLSCellMMU& other);
  // Every cell gives back its shared string and its XF, every row its XF; then Clear. For a
  // store that goes while the workbook's tables stay (a deleted sheet).
  void ReleaseUsesAndClear();
  int SheetIndex() const { return FSheetIndex; }
  TXc12DataSST& SST() const { return FSST; }

  // Raises, naming both, unless column is 0..16,383 and row 0..1,048,575. Every write checks.
  static void CheckPosition(int col, int row) {
    if (col < 0 || col > ssruntime::kXc12MaxCol || row < 0 || row > ssruntime::kXc12MaxRow)
      RaiseOutsideSheet(col, row);
  }

  // True when the row has no vector yet; the row's block becomes current.
  bool SelectRowBlock(int row);

  // Stores for fresh cells (the readers): none looks at a cell already there.
  void SetBlank(int col, int row, int xf);
  void SetBoolean(int col, int row, bool value, int xf);
  void SetError(int col, int row, int error, int xf);
  void StoreFloat(int col, int row, double value, int xf);
  // prefetched: the hash the shared-string table's Prefetch gave for text, when it was asked.
  void StoreString(int col, int row, std::string_view text, int xf,
                   std::optional<std::uint64_t> prefetched = std::nullopt);
  void StoreStringIndex(int col, int row, int index, int xf);
  // Writes the formula held by the helper.
  void StoreFormula();
  std::uint8_t* InitRowAttrs(int row, int xf);
  std::uint8_t* SetRowXF(int row, int xf) { return InitRowAttrs(row, xf); }

  // Writes that respect a cell already there (the sheet API).
  void SetFloat(int col, int row, int xf, double value);
  void SetString(int col, int row, int xf, std::string_view text,
                 std::optional<std::uint64_t> prefetched = std::nullopt);
  // A blank over whatever is there: a string gives back its use, a non-zero XF stays.
  void SetBlankCell(int col, int row, int xf);
  void SetFormulaNumResult(TXLSCellItem& item, int col, double value, int row);
  void SetFormulaStrResult(TXLSCellItem& item, int col, std::string_view text, int row);
  void SetCellXF(int col, int row, int xf, TXLSCellItem& item);
  // dropResult: the formula's text changed, its cached result no longer holds (NoResult).
  void ReplaceFormulaPtgs(int col, int row, int size, const std::uint8_t* ptgs, TXLSCellItem& item,
                          bool dropResult = false);

  // Lookups and decoders.
  void FindCell(int col, int row, TXLSCellItem& item);
  bool TryFindCell(int col, int row, TXLSCellItem& item);
  std::uint8_t* GetRowAttrs(int row);
  // The bytes of the row's vector; empty when the row has none.
  std::span<const std::uint8_t> GetRowVector(int row);
  static TXLSCellType XLateCellType(std::uint8_t type);
  static TXLSCellType GetCellType(const TXLSCellItem& item);
  static int GetXF(const TXLSCellItem& item);
  static std::uint8_t* GetValuePtr(const TXLSCellItem& item);
  static bool GetBoolean(const TXLSCellItem& item);
  static int GetError(const TXLSCellItem& item);
  static double GetFloat(const TXLSCellItem& item);
  std::string GetStringText(const TXLSCellItem& item) const;
  static int GetSSTIndex(const TXLSCellItem& item);
  static double GetFormulaNumResult(const TXLSCellItem& item);
  static std::string GetFormulaStrResult(const TXLSCellItem& item);
  static bool GetFormulaBoolResult(const TXLSCellItem& item);
  static int GetFormulaErrorResult(const TXLSCellItem& item);
  // A formula cell whose file gave no cached result (until a program calculates it).
  static bool IsFormulaWithoutResult(const TXLSCellItem& item);
  static bool IsFormulaCompiled(const TXLSCellItem& item);
  static int GetFormulaPtgs(const TXLSCellItem& item, const std::uint8_t*& ptgs);
  static void GetFormulaSource(const TXLSCellItem& item, std::string& text);
  void LoadFormula(const TXLSCellItem& item);
  TXLSFormulaHelper& FormulaHelper() { return *FFormula; }
  // False when no formula was stored since the store was made or cleared: walks for formulas
  // pass such a store by.
  bool HasFormulas() const { return FHasFormulas; }

  // The formula of a cell, for the formula units.
  std::optional<ssruntime::TXLSCellFormula> FindFormula(int col, int row) const override;

  // Number encoding: a compact code only when decoding it gives back exactly the same double.
  static TXLSEncodedFloat EncodeFloat(double value);
  static double DecodeFloat(std::uint8_t code, const std::uint8_t* payload);

  // Walk: SetIterateRow(-1), then IterateNextRow / IterateNextCol; or BeginIterate(0), then
  // IterateNext. Rows holding only attributes are visited by IterateNextRow and yield no cell.
  void SetIterateRow(int row);
  void RewindRow() { FCurrentCol = -1; }
  void BeginIterate(int row);
  bool IterateNextRow();
  bool IterateNextCol();
  bool IterateNext();
  void IterateLoadFormula() { LoadFormula(FCurrentItem); }
  int IterateFormulaPtgs(const std::uint8_t*& ptgs) const {
    return GetFormulaPtgs(FCurrentItem, ptgs);
  }
  int CurrentCol() const { return FCurrentCol; }
  int CurrentRow() const { return FCurrentRow; }
  const TXLSCellItem& CurrentItem() const { return FCurrentItem; }
  const std::uint8_t* CurrentRowAttrs() const { return FCurrentRowAttrs; }

  int GetLastRow() const;
  // The last row holding a cell (a blank one too), -1 when none; rows moved out of the store
  // (RowsMovedOut) count as well.
  int LastCellRow();
  // The same for columns: the last column of any row holding a cell.
  int LastCellCol();
  // The rows of the store have moved out into a file that the workbook's write copies them from
  // (the xls writer's WriteOutRows): the store lets their cells go and keeps what tells whose
  // they were: the last row and the last column holding a cell, and the sheet's first row as it
  // was. Clearing the store later does not forget them.
  void RowsMovedOut();
  // A cell of the sheet's first row, in the store or moved out of it (RowsMovedOut); the item
  // is good until the next write to the store.
  bool TryFindFirstRowCell(int col, TXLSCellItem& item);
  void CalcDimensions();
  const ssruntime::TXLSCellArea& Dimension() const { return FDimension; }
  void SetDimension(const ssruntime::TXLSCellArea& area) { FDimension = area; }

  // Bytes in use in the block buffers, and reserved by them.
  std::int64_t UsedBytes() const;
  std::int64_t CapacityBytes() const;
  int BlockCount() const { return static_cast<int>(FBlocks.size()); }

 private:
  [[noreturn]] static void RaiseOutsideSheet(int col, int row);
  void AddBlocks(int count);
  // The common steps of a store: position check, row selection with the new row's use of XF 0;
  // returns the address after the XF prefix of a new fixed entry.
  std::uint8_t* AddFixed(int col, int row, std::uint8_t code, int xf);
  void UseXF(int xf);
  // The uses a non-formula cell holds: its string (-1: none) and its XF.
  struct TOldUses {
    int SSTIndex = -1;
    int XF = 0;
  };
  static TOldUses OldUses(const TXLSCellItem& item);
  void ReleaseOldUses(const TOldUses& old);
  void WriteStringEntry(int col, int row, int index, int xf);
  // The body of a formula entry (its u16 size word) and the bytes behind it.
  static const std::uint8_t* FormulaBody(const TXLSCellItem& item);

  int FSheetIndex;
  TXc12DataStyleSheet& FStyles;
  TXc12DataSST& FSST;
  std::vector<std::unique_ptr<TXLSMMUBlock>> FBlocks;
  std::unique_ptr<TXLSMMUBlockManager> FBlockManager;
  std::unique_ptr<TXLSFormulaHelper> FFormula;
  ssruntime::TXLSCellArea FDimension;
  bool FHasFormulas = false;
  int FWrittenOutCellRow = -1;
  int FWrittenOutCellCol = -1;
  std::vector<std::uint8_t> FWrittenOutFirstRow;  // the first row's vector; empty: not moved out

  int FCurrentCol = -1;
  int FCurrentRow = -1;
  int FEndRow = -1;
  const std::uint8_t* FCurrentRowAttrs = nullptr;
  TXLSCellItem FCurrentItem;
};

}  // namespace sscore
