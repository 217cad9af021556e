/*
 * Compiles a formula's token list into postfix token code using an operator stack. Encode feeds
 * each token to Act, which sends operands straight to the output and holds operators back until
 * one that binds less tightly, a separator or a closing bracket releases them. Each piece of code
 * is an item whose bytes sit in one shared store, and the stacks and the output hold item indexes.
 * Open brackets, calls and arrays are also kept as contexts that count their arguments or cells
 * until CloseContext writes the counts. When the input ends, the remaining operators are released,
 * the operand balance is checked and the items are joined into the result.
 */
#include "spreadsheet/runtime/XLSEncodeFmla5.h"

#include "spreadsheet/runtime/XLSFormula_p.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <algorithm>
#include <cmath>

namespace ssruntime {

namespace {

// A higher number binds tighter. Unary minus (37) is above power (35), so -2^2 compiles as (-2)^2,
// and percent lies between them.
int Precedence(std::uint8_t id) {
  switch (id) {
    case ptg::kIsect:
    case ptg::kUnion:
    case ptg::kRange:
      return 38;
    case ptg::kUPlus:
    case ptg::kUMinus:
      return 37;
    case ptg::kPercent:
      return 36;
    case ptg::kPower:
      return 35;
    case ptg::kMul:
    case ptg::kDiv:
      return 34;
    case ptg::kAdd:
    case ptg::kSub:
      return 33;
    case ptg::kConcat:
      return 32;
    case ptg::kLT:
    case ptg::kLE:
    case ptg::kGE:
    case ptg::kGT:
      return 31;
    case ptg::kEQ:
    case ptg::kNE:
      return 30;
    // Lower than the operators above, so a separator first releases those waiting from the
    // expression before it.
    case ptg::kUnionPlaceholder:
      return 6;
    // PushOperator stops at a table or a context before it compares precedence, so these low
    // values do not decide the order there.
    case ptg::kTable:
      return 5;
    case ptg::kArray:
      return 1;
    case ptg::kParen:
      return 2;
    case ptg::kFunc:
    case ptg::kFuncName:
      return 3;
    case ptg::kFuncVar:
      return 4;
    default:
      throw ESpreadsheet("Unknown operator " + FormulaHex2(id));
  }
}

// Tokens whose result is a reference, the operands the union operator accepts.
bool IsReferenceResult(std::uint8_t id) {
  // The range tests depend on the numeric order of the ptg constants. Parentheses count as a
  // reference whatever they enclose.
  return (id >= ptg::kIsect && id <= ptg::kRange) || id == ptg::kParen || id == ptg::kRef ||
         (id >= ptg::kArea && id <= ptg::kAreaErr) ||
         (id >= ptg::kRef3d && id <= ptg::kAreaXBookRange) ||
         (id >= ptg::kRef3dErr && id <= ptg::kArea3dRangeErr) ||
         (id >= ptg::kTable && id <= ptg::kTableSpecial);
}

std::uint8_t BinaryOperatorId(TXLSTokenKind kind) {
  switch (kind) {
    case xttPower:
      return ptg::kPower;
    case xttMul:
      return ptg::kMul;
    case xttDiv:
      return ptg::kDiv;
    case xttAdd:
      return ptg::kAdd;
    case xttSub:
      return ptg::kSub;
    case xttConcat:
      return ptg::kConcat;
    case xttEQ:
      return ptg::kEQ;
    case xttNE:
      return ptg::kNE;
    case xttLT:
      return ptg::kLT;
    case xttLE:
      return ptg::kLE;
    case xttGT:
      return ptg::kGT;
    case xttGE:
      return ptg::kGE;
    case xttPercent:
      return ptg::kPercent;
    case xttRange:
      return ptg::kRange;
    default:
      return 0;
  }
}

}  // namespace

// Items that open a nesting level. They act as barriers on the operator stack: operators inside
// the brackets cannot release those outside.
bool TXLSFormulaEncoder::IsContextId(std::uint8_t id) {
  return id == ptg::kArray || id == ptg::kParen || id == ptg::kFunc || id == ptg::kFuncVar ||
         id == ptg::kFuncName;
}

// Adds an item of the given bytes plus extra zero bytes and returns its index. Growing the store
// can move it, so pointers into an item must be fetched again after the next call. Blanks seen
// before the token are attached to this item, capped at 255, and then cleared.
int TXLSFormulaEncoder::NewItem(std::initializer_list<std::uint8_t> bytes, std::size_t extra) {
  const auto offset = static_cast<std::uint32_t>(FStore.size());
  FStore.insert(FStore.end(), bytes);
  FStore.resize(FStore.size() + extra);
  FItems.push_back({offset, static_cast<std::uint16_t>(bytes.size() + extra),
                    static_cast<std::uint8_t>(std::min(FPendingBlanks, 255))});
  FPendingBlanks = 0;
  return static_cast<int>(FItems.size() - 1);
}

void TXLSFormulaEncoder::Append(int item) {
  FOutput.push_back(item);
}

// Returns false so that callers can report an error and leave in one statement.
bool TXLSFormulaEncoder::Fail(int code, const std::string& text) {
  FModel.Errors().Error(text, code);  // raises unless the manager collects errors
  return false;
}

bool TXLSFormulaEncoder::InFunctionOrArray() const {
  // The innermost context alone decides. In SUM((A1,B1)) the comma is inside the parentheses, so
  // this gives false and the comma becomes a union rather than an argument separator.
  if (FContexts.empty()) return false;
  const std::uint8_t id = FStore[FItems[static_cast<std::size_t>(FContexts.back().Item)].Offset];
  return id != ptg::kParen;
}

// Sends an operator to the output, where separators meet their final meaning: dropped inside a
// call or array, turned into a union elsewhere.
bool TXLSFormulaEncoder::MoveToOutput(int item) {
  if (Id(item) != ptg::kUnionPlaceholder) {
    Append(item);
    return true;
  }
  if (InFunctionOrArray()) return true;  // it only separated arguments
  // A union needs two references, and its operands must be the last two output items at this
  // point.
  if (FOutput.size() < 2 || !IsReferenceResult(Id(FOutput[FOutput.size() - 1])) ||
      !IsReferenceResult(Id(FOutput[FOutput.size() - 2]))) {
    return Fail(4018);
  }
  Bytes(item)[0] = ptg::kUnion;
  Append(item);
  return true;
}

// Releases waiting operators that bind at least as tightly before pushing the new one. Equal
// precedence is released too, which makes operators group from the left: 8-3-2 gives 8 3 - 2 -.
void TXLSFormulaEncoder::PushOperator(int item) {
  const int precedence = Precedence(Id(item));
  while (!FOperators.empty()) {
    const std::uint8_t top = Id(FOperators.back());
    if (IsContextId(top) || top == ptg::kTable || Precedence(top) < precedence) break;
    const int moved = FOperators.back();
    FOperators.pop_back();
    if (!MoveToOutput(moved)) {
      // There is no return value to carry the failure, so callers test FStop after the call.
      FStop = true;
      return;
    }
  }
  FOperators.push_back(item);
}

// Releases the operators of the current argument or bracket and leaves the context item itself on
// the stack.
bool TXLSFormulaEncoder::MoveDownToContext() {
  while (!FOperators.empty() && !IsContextId(Id(FOperators.back()))) {
    const int moved = FOperators.back();
    FOperators.pop_back();
    if (!MoveToOutput(moved)) return false;
  }
  return true;
}

// Looks past blanks to the next token, or returns nullptr at the end of the list. It is used to
// tell an empty call or array from one with contents.
const TXLSToken* TXLSFormulaEncoder::NextSignificant(int index) const {
  for (int i = index + 1; i < FTokens->Count(); ++i) {
    const TXLSToken& token = (*FTokens)[i];
    if (token.Kind != xttWhitespace && token.Kind != xttSpace) return &token;
  }
  return nullptr;
}

// Returns the size of the code, or 0 on failure with code left empty. All working state is reset
// first, so one encoder can compile many formulas in turn.
int TXLSFormulaEncoder::Encode(const TXLSTokenList& tokens, std::vector<std::uint8_t>& code,
                               int sheetIndex, int col, int row) {
  code.clear();
  FTokens = &tokens;
  FStore.clear();
  FItems.clear();
  FOperators.clear();
  FOutput.clear();
  FContexts.clear();
  FPendingBlanks = 0;
  FHasPrev = false;
  FSheetIndex = sheetIndex;
  FCol = col;
  FRow = row;
  FStop = false;
  for (FIndex = 0; FIndex < tokens.Count() && !FStop; ++FIndex) {
    const TXLSToken& token = tokens[FIndex];
    if (!Act(token)) return 0;
    // Blanks do not count as the previous token, so an argument made of blanks alone is still
    // recognised as missing.
    if (token.Kind != xttWhitespace && token.Kind != xttSpace) {
      FPrevKind = token.Kind;
      FHasPrev = true;
    }
  }
  // An unknown character at the very start leaves nothing to compile, and no error is reported for
  // it.
  if (FStop && FOutput.empty() && FOperators.empty()) return 0;
  while (!FOperators.empty()) {
    const int moved = FOperators.back();
    FOperators.pop_back();
    // A context still on the stack means a bracket, call or array that was not closed.
    if (IsContextId(Id(moved))) {
      Fail(4007);
      return 0;
    }
    if (!MoveToOutput(moved)) return 0;
  }
  if (!CheckOperandCount()) return 0;
  for (int item : FOutput) {
    const TItem& entry = FItems[static_cast<std::size_t>(item)];
    // Blanks are written as a token of their own directly before the item they preceded.
    if (entry.Blanks > 0) {
      code.push_back(ptg::kBlanks);
      code.push_back(entry.Blanks);
    }
    code.insert(code.end(), FStore.begin() + entry.Offset,
                FStore.begin() + entry.Offset + entry.Size);
  }
  return static_cast<int>(code.size());
}

// The compiled formula must leave exactly one value: anything else (two operands side by side,
// an operator without its operands) would be stored as a formula that cannot be read back. Nor
// may it hold more values pending at once than the decoder can (a long array constant, deeply
// nested operands).
bool TXLSFormulaEncoder::CheckOperandCount() {
  // Replays the code as a stack count: each item takes its operands and leaves one value. For 1 2
  // + the depth goes 1, 2, then 2 - 2 + 1 = 1. Empty output ends at 0 and fails.
  int depth = 0;
  for (int item : FOutput) {
    const std::uint8_t* bytes = Bytes(item);
    int pops = 0;
    // All binary operators are folded into one case, so they need no labels of their own.
    switch (IsBinaryOperatorId(bytes[0]) ? ptg::kAdd : bytes[0]) {
      case ptg::kBlanks:
        continue;
      case ptg::kAdd:  // every operator of two operands
      case ptg::kIsect:
      case ptg::kUnion:
      case ptg::kRange:
        pops = 2;
        break;
      case ptg::kUPlus:
      case ptg::kUMinus:
      case ptg::kPercent:
      case ptg::kParen:
        pops = 1;
        break;
      case ptg::kArray:
        // An array takes one value per cell, columns times rows; CloseContext has filled in both
        // by now.
        pops = ReadU16(bytes + 1) * static_cast<int>(ReadU32(bytes + 3));
        break;
      case ptg::kFunc:
        pops = ExcelFuncNames().Data(ReadU16(bytes + 1))->MinArgs;
        break;
      case ptg::kFuncVar:
      case ptg::kFuncName:
        pops = bytes[1];
        break;
      case ptg::kTable:
        pops = bytes[5];
        break;
      default:
        break;
    }
    if (depth < pops) return Fail(4006);
    depth = depth - pops + 1;
    if (depth > static_cast<int>(kMaxFormulaStack))
      return Fail(4034, std::to_string(kMaxFormulaStack));
  }
  return depth == 1 || Fail(4006);
}

// Handles one token. False means an error was reported; setting FStop while returning true ends
// compilation quietly with what has been built.
bool TXLSFormulaEncoder::Act(const TXLSToken& token) {
  switch (token.Kind) {
    case xttSpace:
      Append(NewItem({ptg::kBlanks, static_cast<std::uint8_t>(std::min(token.AsInteger, 255))}));
      return true;
    case xttListSep:
      return ListSeparator(false);
    case xttRowSep:
      return ListSeparator(true);
    case xttRefSep:
      PushOperator(NewItem({ptg::kRange}));
      return !FStop;
    case xttParenOpen:
      // The same item goes on both stacks, and CloseContext removes it from both, so the two must
      // stay in step.
      FContexts.push_back({NewItem({ptg::kParen}), 0, 0, 0, 0});
      FOperators.push_back(FContexts.back().Item);
      return true;
    case xttParenClose:
      return CloseContext(false);
    case xttArrayClose:
      return CloseContext(true);
    case xttWhitespace:
      // Nothing is emitted yet; NewItem attaches the blanks to the next item it creates.
      FPendingBlanks = token.AsInteger;
      return true;
    case xttErrNull:
    case xttErrDiv0:
    case xttErrValue:
    case xttErrRef:
    case xttErrName:
    case xttErrNum:
    case xttErrNA:
    case xttErrGettingData:
      // Error codes start at 1 for xttErrNull and follow the order of the token kinds, so these
      // kinds must stay consecutive.
      Append(NewItem({ptg::kErr, static_cast<std::uint8_t>(token.Kind - xttErrNull + 1)}));
      return true;
    case xttTrue:
    case xttFalse:
      Append(NewItem({ptg::kBool, static_cast<std::uint8_t>(token.Kind == xttTrue ? 1 : 0)}));
      return true;
    case xttString: {
      const std::u16string text = platform::Utf8ToUtf16(token.AsString);
      if (text.size() > 0xFFFF)
        throw ESpreadsheet("String constant of " + std::to_string(text.size()) +
                           " characters is too long");
      // After the id come a 16-bit length and the UTF-16 units, so "ab" takes 1 + 2 + 4 = 7 bytes.
      const int item = NewItem({ptg::kStr}, 2 + 2 * text.size());
      std::uint8_t* p = Bytes(item) + 1;
      WriteU16(p, static_cast<std::uint16_t>(text.size()));
      for (std::size_t i = 0; i < text.size(); ++i) WriteU16(p + 2 + 2 * i, text[i]);
      Append(item);
      return true;
    }
    case xttArrayOpen: {
      const TXLSToken* next = NextSignificant(FIndex);
      // Separators add one cell each, so counting starts at 1 unless the array is empty: three
      // cells have two separators.
      const int cells = (next != nullptr && next->Kind == xttArrayClose) ? 0 : 1;
      FContexts.push_back({NewItem({ptg::kArray}, 6), cells, cells, cells, 0});
      FOperators.push_back(FContexts.back().Item);
      return true;
    }
    case xttNumber: {
      const double value = token.AsFloat;
      // Whole numbers in this range are stored as 4-byte integers, anything else as a double. 2.5
      // and 3000000000 both take the double form, as does an infinity, which fails the range test.
      if (value == std::trunc(value) && value >= -2147483646.0 && value <= 2147483647.0) {
        const int item = NewItem({ptg::kInt}, 4);
        WriteU32(Bytes(item) + 1, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
        Append(item);
      } else {
        const int item = NewItem({ptg::kNum}, 8);
        WriteDouble(Bytes(item) + 1, value);
        Append(item);
      }
      return true;
    }
    case xttPower:
    case xttMul:
    case xttDiv:
    case xttAdd:
    case xttSub:
    case xttConcat:
    case xttEQ:
    case xttNE:
    case xttLT:
    case xttLE:
    case xttGT:
    case xttGE:
    case xttPercent:
    case xttRange:
      PushOperator(NewItem({BinaryOperatorId(token.Kind)}));
      return !FStop;
    case xttNeg:
    case xttPlus:
      // A prefix operator comes before its operand, so it must not release anything: in 2^-3 the
      // power still waits for its right side.
      FOperators.push_back(NewItem({token.Kind == xttNeg ? ptg::kUMinus : ptg::kUPlus}));
      return true;
    case xttIsect:
      PushOperator(
          NewItem({ptg::kIsect, static_cast<std::uint8_t>(std::min(token.AsInteger, 255))}));
      return !FStop;
    case xttCol:
    case xttColAbs:
    case xttRow:
    case xttRowAbs:
    case xttSheet:
    case xttWorkbook:
      return Reference();
    case xttName: {
      const int index = FModel.FindDefinedName(token.AsString, FSheetIndex);
      if (index >= 0) {
        const int item = NewItem({ptg::kName}, 2);
        WriteU16(Bytes(item) + 1, static_cast<std::uint16_t>(index));
        Append(item);
      } else {
        // An unknown name compiles to a name error value, so the rest of the formula is kept.
        Append(NewItem({ptg::kErr, static_cast<std::uint8_t>(errName)}));
      }
      return true;
    }
    case xttFunc: {
      const TXLSToken* next = NextSignificant(FIndex);
      // A function token opens its own context, without a separate opening parenthesis. The count
      // starts at 1 unless the closing one follows directly.
      const int args = (next != nullptr && next->Kind == xttParenClose) ? 0 : 1;
      const int id = ExcelFuncNames().IndexOf(token.AsString);
      int item = 0;
      // A function missing from the table is stored by its name: id, argument count, 16-bit length
      // and UTF-16 units.
      if (id < 0) {
        const std::u16string name = platform::Utf8ToUtf16(token.AsString);
        item = NewItem({ptg::kFuncName, static_cast<std::uint8_t>(args)}, 2 + 2 * name.size());
        std::uint8_t* p = Bytes(item) + 2;
        WriteU16(p, static_cast<std::uint16_t>(name.size()));
        for (std::size_t i = 0; i < name.size(); ++i) WriteU16(p + 2 + 2 * i, name[i]);
      } else if (ExcelFuncNames().FixedArgs(id)) {
        // Room for the argument count, should the call not match the table (see CloseContext).
        item = NewItem({ptg::kFunc}, 3);
        // The fourth byte stays reserved in the store but is not written out unless CloseContext
        // raises the size.
        FItems[static_cast<std::size_t>(item)].Size = 3;
        WriteU16(Bytes(item) + 1, static_cast<std::uint16_t>(id));
      } else {
        item = NewItem({ptg::kFuncVar, static_cast<std::uint8_t>(args)}, 2);
        WriteU16(Bytes(item) + 2, static_cast<std::uint16_t>(id));
      }
      FContexts.push_back({item, args, 0, 0, 0});
      FOperators.push_back(item);
      return true;
    }
    case xttTable:
      return StructuredReference(true);
    case xttTableColumn:
    case xttTableSpecial:
      return StructuredReference(false);
    case xttSheetEnd:
    case xttTableEnd:
    case xttTableSpace:
      return true;
    default:
      FStop = true;  // an unknown character: what came before is compiled, the rest ignored
      return true;
  }
}

bool TXLSFormulaEncoder::ListSeparator(bool newRow) {
  if (!InFunctionOrArray()) {
    PushOperator(NewItem({ptg::kUnionPlaceholder}));
    return !FStop;
  }
  TContext& context = FContexts.back();
  const bool array = Id(context.Item) == ptg::kArray;
  // A separator straight after another one or after the start of the call means an argument was
  // left empty, as in F(,1) or F(1,,2).
  const bool missing = FHasPrev && (FPrevKind == xttListSep || FPrevKind == xttFunc);
  if (array) {
    ++context.Args;
    if (newRow) {
      // The first row sets the width that later rows must match. For {1,2;3,4} the semicolon saves
      // 2 and restarts the row count at 1; the last row is compared in CloseContext.
      if (context.Rows == 1) {
        context.FirstRowCells = context.RowCells;
      } else if (context.RowCells != context.FirstRowCells) {
        return Fail(4022);
      }
      ++context.Rows;
      context.RowCells = 1;
    } else {
      ++context.RowCells;
    }
  } else if (!newRow) {
    ++context.Args;
  }
  // This also removes the placeholder of the previous separator, which is dropped because the
  // context is a call or array.
  if (!MoveDownToContext()) return false;
  // The empty argument is appended after the previous one has been fully released, so it takes its
  // proper place in the order.
  if (missing && !array) Append(NewItem({ptg::kMissArg}));
  FOperators.push_back(NewItem({ptg::kUnionPlaceholder}));
  return true;
}

bool TXLSFormulaEncoder::CloseContext(bool array) {
  // A separator right before the closing parenthesis leaves a last empty argument, as in F(1,).
  if (!array && FHasPrev && FPrevKind == xttListSep) Append(NewItem({ptg::kMissArg}));
  if (!MoveDownToContext()) return false;
  if (FContexts.empty() || FOperators.empty()) return Fail(4006);
  // A copy is needed because the context is removed from the stack on the next line.
  const TContext context = FContexts.back();
  FContexts.pop_back();
  FOperators.pop_back();
  std::uint8_t* bytes = Bytes(context.Item);
  const std::uint8_t id = bytes[0];
  // The closing bracket has to match its opener, so {1) and (1} are both rejected.
  if (array != (id == ptg::kArray)) return Fail(4006);
  switch (id) {
    case ptg::kArray: {
      int columns = 0;
      int rows = 0;
      if (context.Args > 0) {
        // No row separator follows the last row, so its width is checked here.
        if (context.Rows > 1 && context.RowCells != context.FirstRowCells) return Fail(4022);
        rows = context.Rows;
        // With a single row FirstRowCells has not been set, so the running count is the width.
        columns = context.Rows > 1 ? context.FirstRowCells : context.RowCells;
      }
      WriteU16(bytes + 1, static_cast<std::uint16_t>(columns));
      WriteU32(bytes + 3, static_cast<std::uint32_t>(rows));
      break;
    }
    case ptg::kFuncVar:
    case ptg::kFuncName:
      if (context.Args > 255) return Fail(4021, ExcelFuncNames().Name(ReadU16(bytes + 2)));
      bytes[1] = static_cast<std::uint8_t>(context.Args);
      break;
    case ptg::kFunc: {
      // A fixed-count token stores no count. A call with another count than the table's (files
      // written by newer programs, e.g. T.DIST with three arguments) keeps its arguments as a
      // variable-count call instead of being read back with the wrong number.
      const std::uint16_t function = ReadU16(bytes + 1);
      if (context.Args == ExcelFuncNames().Data(function)->MinArgs) break;
      if (context.Args > 255) return Fail(4021, ExcelFuncNames().Name(function));
      // The id moves from offset 1 to offset 2 to make room for the count, which is why function
      // was read beforehand. Size 4 then takes in the reserved byte.
      bytes[0] = ptg::kFuncVar;
      bytes[1] = static_cast<std::uint8_t>(context.Args);
      WriteU16(bytes + 2, function);
      FItems[static_cast<std::size_t>(context.Item)].Size = 4;
      break;
    }
    default:
      break;
  }
  // The item goes out after its arguments, as postfix order requires. Parentheses are written as
  // well, so the decoder can restore them.
  Append(context.Item);
  return true;
}

}  // namespace ssruntime
