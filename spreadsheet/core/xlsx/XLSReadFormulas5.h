// The formulas of a worksheet part that span more than their cell: shared formulas (a master
// with its text and members that only name the master's index) and the areas of array formulas
// and data tables (the first cell holds the formula, the others only their values). Emptied at
// the start of every worksheet. Entries are kept by the index the file gives, never in a list
// padded up to it.
#pragma once

#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sscore {

// The master of one shared formula: its cell, the area its `ref` gives, its compiled tokens (none
// when its text did not compile) and its text split at its relative references (Movable false
// when that failed).
struct TXLSSharedFormula {
  int Col = 0;
  int Row = 0;
  ssruntime::TXLSCellArea Area;
  std::vector<std::uint8_t> Ptgs;
  ssruntime::TXLSMovableFormulaText Text;
  bool Movable = false;

  // A fresh copy of the tokens, for a member to move.
  std::vector<std::uint8_t> CopyPtgs() const { return Ptgs; }
};

class TXLSSharedFormulaList {
 public:
  // A later master with the same index replaces the earlier one.
  void Add(int si, TXLSSharedFormula formula) { FItems[si] = std::move(formula); }
  // Null when no master with that index came before.
  const TXLSSharedFormula* GetItems(int si) const;
  void Clear() { FItems.clear(); }

 private:
  std::unordered_map<int, TXLSSharedFormula> FItems;
};

// The area of an array formula or data table and the cell that holds its formula.
struct TXLSFormulaArea {
  ssruntime::TXLSCellArea Area;
  int Col = 0;
  int Row = 0;
  bool DataTable = false;
};

// What the reader needs of one worksheet's spanning formulas.
class TXLSReadFormulas {
 public:
  explicit TXLSReadFormulas(ssruntime::TXc12FormulaModel& model);
  ~TXLSReadFormulas();
  TXLSReadFormulas(const TXLSReadFormulas&) = delete;
  TXLSReadFormulas& operator=(const TXLSReadFormulas&) = delete;

  void BeginSheet(int sheetIndex);

  // A shared formula's master at (col, row) with its text and `ref` (the master's own cell
  // when ref does not give an area).
  void AddMaster(int si, int col, int row, std::string_view text, std::string_view ref);
  // The text of the member at (col, row) of shared formula si: the master's text with its
  // relative references moved by the member's distance from the master, everything else as
  // written (else the master's tokens moved and turned back into text). Empty when there is no
  // master, the cell lies outside its area or its text did not compile.
  std::optional<std::string> MemberText(int si, int col, int row);

  void AddArea(const TXLSFormulaArea& area);
  // The array formula or data table whose area holds (col, row) and which is not anchored
  // there; null when none. Cells are asked in row order (areas above the row are dropped).
  const TXLSFormulaArea* AreaOf(int col, int row);

 private:
  ssruntime::TXc12FormulaModel& FModel;
  std::unique_ptr<ssruntime::TXLSFormulaHandler> FHandler;
  std::unique_ptr<ssruntime::TXLSTokenizer> FTokenizer;  // splits the masters' texts
  int FSheetIndex = 0;
  TXLSSharedFormulaList FShared;
  std::vector<TXLSFormulaArea> FAreas;
  std::vector<std::uint8_t> FCode;  // reused for each member
  // The last area AreaOf found: cells come in row order, so the next cell is likely in it.
  std::size_t FLastArea = 0;
};

}  // namespace sscore
