// Compiles the token list of the tokenizer into the engine's token code: an operator-precedence
// (shunting-yard) pass with a second stack of open contexts (parentheses, function calls, array
// constants) that count arguments and array cells; names are resolved against the workbook
// model (sheets, external books, defined names, tables).
#pragma once

#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/XLSTokenizer5.h"

#include <cstdint>
#include <vector>

namespace ssruntime {

class TXLSFormulaEncoder {
 public:
  explicit TXLSFormulaEncoder(TXc12FormulaModel& model) : FModel(model) {}

  // The table list of the formula's sheet for structured references; nullptr (the default)
  // takes the model's tables of that sheet.
  void SetTables(const TXc12Tables* tables) { FTables = tables; }

  // Compiles tokens into code (replaced) for a formula on sheetIndex (-1: workbook level) in
  // the cell (col, row) (-1, -1: none; used only to find the table of a bare column reference).
  // Returns the length; 0 when an error was reported and the error manager did not raise.
  // Errors 4006, 4012, 4016, 4018, 4020-4030 and 4034 (more than kMaxFormulaStack values
  // pending) go through the error manager; inconsistent token lists raise ESpreadsheet.
  int Encode(const TXLSTokenList& tokens, std::vector<std::uint8_t>& code, int sheetIndex, int col,
             int row);

 private:
  struct TItem {
    std::uint32_t Offset;
    std::uint16_t Size;
    std::uint8_t Blanks;  // layout blanks written before the token, 0 for none
  };
  struct TContext {
    int Item;
    int Args;      // arguments of a function, cells of an array
    int Rows;      // rows of an array
    int RowCells;  // cells of the current array row
    int FirstRowCells;
  };

  static bool IsContextId(std::uint8_t id);  // parenthesis, function or array on the stack
  std::uint8_t Id(int item) const { return FStore[FItems[static_cast<std::size_t>(item)].Offset]; }
  std::uint8_t* Bytes(int item) { return &FStore[FItems[static_cast<std::size_t>(item)].Offset]; }
  int NewItem(std::initializer_list<std::uint8_t> bytes, std::size_t extra = 0);
  void Append(int item);
  void PushOperator(int item);
  bool MoveToOutput(int item);
  bool MoveDownToContext();
  bool Fail(int code, const std::string& text = {});
  const TXLSToken* NextSignificant(int index) const;
  bool InFunctionOrArray() const;

  bool Act(const TXLSToken& token);
  bool ListSeparator(bool newRow);
  bool CloseContext(bool array);
  bool Reference();
  bool StructuredReference(bool named);
  bool AddTableToken(int tableIndex, const TXc12Tables& tables, int sheetField, int& item);
  bool CheckOperandCount();

  TXc12FormulaModel& FModel;
  const TXc12Tables* FTables = nullptr;
  const TXLSTokenList* FTokens = nullptr;
  int FIndex = 0;
  std::vector<std::uint8_t> FStore;
  std::vector<TItem> FItems;
  std::vector<int> FOperators;
  std::vector<int> FOutput;
  std::vector<TContext> FContexts;
  int FPendingBlanks = 0;
  TXLSTokenKind FPrevKind = xttUnknownChar;
  bool FHasPrev = false;
  int FSheetIndex = -1;
  int FCol = -1;
  int FRow = -1;
  bool FStop = false;
};

}  // namespace ssruntime
