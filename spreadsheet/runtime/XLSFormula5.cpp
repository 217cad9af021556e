#include "spreadsheet/runtime/XLSFormula5.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSEncodeFmla5.h"

#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/runtime/XLSFormula_p.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

namespace ssruntime {

namespace {

constexpr std::uint8_t kDeletedSheetError = errRef;  // ordinal written for a deleted sheet
// The sheet field of a structured reference: from this value on it names the formula's own
// sheet, below it a sheet by index.
constexpr int kTableSheetFieldOwn = 255;
// The table index written for a table whose sheet went: no sheet has that many, and the
// reference reads back as #REF!.
constexpr std::uint16_t kNoTable = 0xFFFF;

int CompileText(TXc12FormulaModel& model, TXLSTokenizer& tokenizer, const TXc12Tables* tables,
                std::string_view text, std::vector<std::uint8_t>& code, int sheetIndex, int col,
                int row) {
  code.clear();
  tokenizer.SetText(text);
  const auto tokens = tokenizer.Tokenize();
  if (!tokens) return 0;
  TXLSFormulaEncoder encoder(model);
  encoder.SetTables(tables);
  const int length = encoder.Encode(*tokens, code, sheetIndex, col, row);
  if (length == 0) code.clear();
  return length;
}

// The sheet prefix of a BIFF8 3-D reference from the model's EXTERNSHEET entries.
std::string ExternSheetPrefix(const TXc12FormulaModel& model, int ixti) {
  int first = 0, last = 0;
  if (!model.ExternSheetRange(ixti, first, last) || first < 0 || first >= model.SheetCount()) {
    const std::string other = model.ExternBookPrefix(ixti);
    return other.empty() ? std::string("[ExternSheet]") : other + "!";
  }
  if (last == first || last < 0 || last >= model.SheetCount()) {
    return QuoteSheetName(model.SheetName(first)) + "!";
  }
  return QuoteSheetName(model.SheetName(first) + ":" + model.SheetName(last)) + "!";
}

}  // namespace

TXLSFormulaHandler::TXLSFormulaHandler(TXc12FormulaModel& model)
    : FModel(model),
      FTokenizer(std::make_unique<TXLSTokenizer>(model.Errors())),
      FDecoder(std::make_unique<TXLSFormulaDecoder>(model)),
      FChainBuilder(std::make_unique<TXLSCalcChainBuilder>(model)),
      FEvaluator(std::make_unique<TXLSFormulaEvaluator>(model)),
      FChain(std::make_unique<TXLSCalcChain>()) {}

int TXLSFormulaHandler::Encode(std::string_view text, std::vector<std::uint8_t>& code,
                               int sheetIndex, int col, int row) {
  return CompileText(FModel, *FTokenizer, FTables, text, code, sheetIndex, col, row);
}

bool TXLSFormulaHandler::NamesUnknownBook(std::string_view text) {
  FTokenizer->SetText(text);
  std::unique_ptr<TXLSTokenList> tokens;
  try {
    tokens = FTokenizer->Tokenize();
  } catch (const ESpreadsheet&) {
    return false;
  }
  if (!tokens) return false;
  for (int i = 0; i < tokens->Count(); ++i) {
    const TXLSToken& token = (*tokens)[i];
    if (token.Kind == xttWorkbook && FModel.FindBook(token.AsString) < 0) return true;
  }
  return false;
}

int TXLSFormulaHandler::EncodeFormula(std::string_view text, std::vector<std::uint8_t>& code,
                                      int sheetIndex) {
  return Encode(text, code, sheetIndex, -1, -1);
}

int TXLSFormulaHandler::EncodeCellFormula(std::string_view text, std::vector<std::uint8_t>& code,
                                          int sheetIndex, int col, int row, bool stdSeparators) {
  FTokenizer->SetStdSeparators(stdSeparators);
  return Encode(text, code, sheetIndex, col, row);
}

std::string TXLSFormulaHandler::DecodeFormula(const TXLSCellMMU* cells, int sheetIndex,
                                              std::span<const std::uint8_t> code,
                                              bool workbookNumbers) {
  if (code.empty()) return {};
  if (code[0] == ptg::kStoredShared) {
    if (code.size() < 7) throw ESpreadsheet("Shared formula reference is shorter than 7 bytes");
    if (cells == nullptr) throw ESpreadsheet("Decode formula with ACells = Nil");
    const auto formula = cells->FindFormula(ReadU16(&code[1]), static_cast<int>(ReadU32(&code[3])));
    if (!formula) return {};
    if (!formula->Compiled) return formula->Source;
    return FDecoder->Decode(cells, sheetIndex, workbookNumbers, formula->Ptgs);
  }
  if (code[0] < ptg::kStoredBiffExtra)
    return FDecoder->Decode(cells, sheetIndex, workbookNumbers, code);
  const TFmla97NameFn names = [this](int kind, int index1, int index2) -> std::string {
    if (kind == 2 && index2 < 0) return ExternSheetPrefix(FModel, index1);
    if (kind == 2) return "[EXTERNNAME X]";
    if (kind == 0) {
      // A defined name of the workbook: its 1-based index in the NAME table as read. The
      // index is the token's 32 bits as they stand, so anything below 1 may come.
      std::string name = index1 < 1 ? std::string() : FModel.DefinedNameText(index1 - 1);
      return name.empty() ? std::string("[EXTERNNAME]") : name;
    }
    return {};
  };
  return DecodeFmla97(code, platform::FormatSettings().ListSeparator, names, 0, 0);
}

int EncodeFormulaText(TXc12FormulaModel& model, std::string_view text,
                      std::vector<std::uint8_t>& code, int sheetIndex) {
  TXLSTokenizer tokenizer(model.Errors());
  return CompileText(model, tokenizer, nullptr, text, code, sheetIndex, -1, -1);
}

bool TXLSIteratePtgs::Next() {
  if (FPos >= FCode.size()) return false;
  const std::uint8_t* p = &FCode[FPos];
  const std::size_t left = FCode.size() - FPos;
  const std::uint8_t raw = p[0];
  const std::uint8_t id = PtgToRefClassId(raw);
  const auto needs = [&](std::size_t bytes) {
    if (left < bytes) {
      throw ESpreadsheet("Formula token " + FormulaHex2(raw) + " at byte " + std::to_string(FPos) +
                         " runs past the end of the formula");
    }
  };
  std::size_t size = 0;
  switch (id) {
    case 0x00:
      throw ESpreadsheet("Illegal ptgs");
    case 0x17:
      needs(3);
      size = 3u + p[1] * ((p[2] & 1) ? 2u : 1u);
      break;
    case 0x19:
      needs(4);
      size = (p[1] & 0x04) ? 2u * ReadU16(p + 2) + 6 : 4u;
      break;
    case 0x24:
      size = 5;
      break;
    case 0x25:
      size = 9;
      break;
    case 0x26:
    case 0x27:
      size = 7;
      break;
    case 0x29:
      size = 3;
      break;
    case ptg::kStr:
      needs(3);
      size = 2u * ReadU16(p + 1) + 3;
      break;
    case ptg::kFuncName:
      needs(4);
      size = 2u * ReadU16(p + 2) + 4;
      break;
    case ptg::kStoredBiffExtra: {
      // The trailing array data is no token: the walk ends before it.
      needs(3);
      const std::size_t extra = ReadU16(p + 1);
      if (extra > left - 3) needs(left + 1);
      FCode = FCode.first(FCode.size() - extra);
      size = 3;
      break;
    }
    default: {
      const int fixed = TokenSize(id);
      if (fixed < 0) throw ESpreadsheet("Unknown ptgs " + FormulaHex2(raw));
      size = static_cast<std::size_t>(fixed);
      break;
    }
  }
  needs(size);
  FCurrentPos = FPos;
  FCurrent = FCode.subspan(FPos, size);
  FPos += size;
  return true;
}

namespace {

// Moves one corner of an engine reference; false when it leaves the sheet. A part that spans the
// whole sheet (rows of a whole column, columns of a whole row) stays.
bool MoveCorner(std::uint8_t* rowAt, std::uint8_t* colAt, TXLSRefOffset offset, bool keepRow,
                bool keepCol) {
  const std::uint32_t rowField = ReadU32(rowAt);
  const std::uint16_t colField = ReadU16(colAt);
  long long rowValue = rowField & kRowMask;
  long long colValue = colField & kColMask;
  if (!(rowField & kRowAbsoluteFlag) && !keepRow) rowValue += offset.RowDelta;
  if (!(colField & kColAbsoluteFlag) && !keepCol) colValue += offset.ColDelta;
  if (rowValue < 0 || rowValue > kXc12MaxRow || colValue < 0 || colValue > kXc12MaxCol)
    return false;
  WriteU32(rowAt, static_cast<std::uint32_t>(rowValue) | (rowField & kRowAbsoluteFlag));
  WriteU16(colAt, static_cast<std::uint16_t>(colValue | (colField & kColAbsoluteFlag)));
  return true;
}

// BIFF8 ptgRef/ptgArea corner: bit 14 of the column field marks the column relative, bit 15 the
// row; the XLS sheet is 256 columns by 65,536 rows.
bool MoveBiffCorner(std::uint8_t* rowAt, std::uint8_t* colAt, TXLSRefOffset offset) {
  const std::uint16_t colField = ReadU16(colAt);
  long long row = ReadU16(rowAt);
  long long col = colField & 0x3FFF;
  if (colField & 0x4000) col += offset.ColDelta;
  if (colField & 0x8000) row += offset.RowDelta;
  if (row < 0 || row > 65535 || col < 0 || col > 255) return false;
  WriteU16(rowAt, static_cast<std::uint16_t>(row));
  WriteU16(colAt, static_cast<std::uint16_t>((colField & 0xC000) | col));
  return true;
}

}  // namespace

void OffsetRelativeRefs(std::span<std::uint8_t> code, TXLSRefOffset offset) {
  TXLSIteratePtgs walk(code);
  while (walk.Next()) {
    std::uint8_t* p = &code[walk.Position()];
    const std::uint8_t id = PtgToRefClassId(p[0]);
    const std::uint8_t classBits = p[0] & 0x60;
    switch (id) {
      case 0x24:
        if (!MoveBiffCorner(p + 1, p + 3, offset))
          p[0] = static_cast<std::uint8_t>(0x0A | classBits);
        break;
      case 0x25:
        if (!MoveBiffCorner(p + 1, p + 5, offset) || !MoveBiffCorner(p + 3, p + 7, offset)) {
          p[0] = static_cast<std::uint8_t>(0x0B | classBits);
        }
        break;
      case ptg::kRef:
        if (!MoveCorner(p + 1, p + 5, offset, false, false)) p[0] = ptg::kRefErr;
        break;
      case ptg::kArea: {
        const bool wholeColumns =
            ReadU32(p + 1) == 0 && ReadU32(p + 5) == static_cast<std::uint32_t>(kXc12MaxRow);
        const bool wholeRows = ReadU16(p + 9) == 0 && ReadU16(p + 11) == kXc12MaxCol;
        if (!MoveCorner(p + 1, p + 9, offset, wholeColumns, wholeRows) ||
            !MoveCorner(p + 5, p + 11, offset, wholeColumns, wholeRows)) {
          p[0] = ptg::kAreaErr;
        }
        break;
      }
      default:
        break;
    }
  }
}

bool TXLSMovableFormulaText::Assign(TXLSTokenizer& tokenizer, std::string_view text) {
  FText = platform::Utf8ToUtf16(text);
  FParts.clear();
  // Token positions are 16-bit.
  if (FText.empty() || FText.size() > 0xFFFF) return false;
  const bool standard = tokenizer.StdSeparators();
  tokenizer.SetStdSeparators(true);
  tokenizer.SetText(text);
  std::unique_ptr<TXLSTokenList> tokens;
  try {
    tokens = tokenizer.Tokenize();
  } catch (...) {
    tokenizer.SetStdSeparators(standard);
    throw;
  }
  tokenizer.SetStdSeparators(standard);
  if (!tokens) return false;
  for (const TXLSToken& token : tokens->Items()) {
    if (token.Kind != xttCol && token.Kind != xttRow) continue;
    if (token.FirstPos < 1 || token.LastPos < token.FirstPos || token.LastPos > FText.size())
      return false;
    FParts.push_back({.First = token.FirstPos - 1u,
                      .Last = token.LastPos - 1u,
                      .Column = token.Kind == xttCol,
                      .Value = token.AsInteger});
  }
  return true;
}

std::optional<std::string> TXLSMovableFormulaText::Moved(TXLSRefOffset offset) const {
  std::u16string moved;
  moved.reserve(FText.size() + 4 * FParts.size());
  std::size_t from = 0;
  for (const TRelativePart& part : FParts) {
    const int delta = part.Column ? offset.ColDelta : offset.RowDelta;
    if (delta == 0) continue;
    const long long value = static_cast<long long>(part.Value) + delta;
    if (value < 0 || value > (part.Column ? kXc12MaxCol : kXc12MaxRow)) return {};
    moved.append(FText, from, part.First - from);
    const std::string text =
        part.Column ? ColToRefStr(static_cast<int>(value)) : std::to_string(value + 1);
    moved.append(text.begin(), text.end());
    from = part.Last + 1;
  }
  moved.append(FText, from);
  return platform::Utf16ToUtf8(moved);
}

namespace {

// Calls visit(token, sheets, range) for every 3-D reference of code: sheets points at its sheet
// byte, or at the first of its two for a range of sheets (range true).
template <typename Visit>
void ForEachSheetRef(std::span<std::uint8_t> code, Visit&& visit) {
  TXLSIteratePtgs walk(code);
  while (walk.Next()) {
    std::uint8_t* p = &code[walk.Position()];
    switch (p[0]) {
      case ptg::kRef3d:
      case ptg::kArea3d:
        visit(p, &p[p[0] == ptg::kRef3d ? 7 : 13], false);
        break;
      case ptg::kRef3dRange:
      case ptg::kArea3dRange:
        visit(p, &p[p[0] == ptg::kRef3dRange ? 7 : 13], true);
        break;
      default:
        break;
    }
  }
}

// Calls visit(token) for every structured reference of code to a table of another sheet than the
// formula's (its sheet field, u16 at byte 3, below 255; the formula's own sheet has 0xFFFF).
template <typename Visit>
void ForEachTableOfASheet(std::span<std::uint8_t> code, Visit&& visit) {
  TXLSIteratePtgs walk(code);
  while (walk.Next()) {
    std::uint8_t* p = &code[walk.Position()];
    if (p[0] == ptg::kTable && ReadU16(p + 3) < kTableSheetFieldOwn) visit(p);
  }
}

}  // namespace

bool AdjustSheetRefs(std::span<std::uint8_t> code, TXLSSheetShift shift) {
  bool changed = false;
  const int index = shift.SheetIndex;
  const int delta = shift.Delta;
  constexpr int kDeleted = -1;
  const auto map = [&](int sheet) {
    if (sheet < index) return sheet;
    if (delta < 0 && sheet < index - delta) return kDeleted;
    return sheet + delta;
  };
  ForEachSheetRef(code, [&](std::uint8_t* p, std::uint8_t* sheets, bool range) {
    if (!range) {
      const int mapped = map(sheets[0]);
      if (mapped == kDeleted) {
        p[0] = p[0] == ptg::kRef3d ? ptg::kRef3dErr : ptg::kArea3dErr;
        sheets[0] = kDeletedSheetError;
        changed = true;
      } else {
        sheets[0] = static_cast<std::uint8_t>(mapped);
      }
      return;
    }
    const int first = map(sheets[0]);
    const int last = map(sheets[1]);
    if (first == kDeleted || last == kDeleted) changed = true;
    if (first == kDeleted && last == kDeleted) {
      p[0] = p[0] == ptg::kRef3dRange ? ptg::kRef3dRangeErr : ptg::kArea3dRangeErr;
      sheets[0] = sheets[1] = kDeletedSheetError;
      return;
    }
    // One end deleted: the range shrinks to the sheets that remain.
    sheets[0] = static_cast<std::uint8_t>(first == kDeleted ? index : first);
    sheets[1] = static_cast<std::uint8_t>(last == kDeleted ? index - 1 : last);
  });
  // A table follows its sheet; one whose sheet went is no table any more (#REF!).
  ForEachTableOfASheet(code, [&](std::uint8_t* p) {
    const int mapped = map(ReadU16(p + 3));
    if (mapped == kDeleted || mapped >= kTableSheetFieldOwn) {
      WriteU16(p + 1, kNoTable);
      changed = true;
      return;
    }
    WriteU16(p + 3, static_cast<std::uint16_t>(mapped));
  });
  return changed;
}

bool RedirectSheetRefs(std::span<std::uint8_t> code, int from, int to) {
  bool changed = false;
  ForEachSheetRef(code, [&](std::uint8_t*, std::uint8_t* sheets, bool range) {
    for (int end = 0; end < (range ? 2 : 1); ++end) {
      if (sheets[end] != from) continue;
      sheets[end] = static_cast<std::uint8_t>(to);
      changed = true;
    }
  });
  ForEachTableOfASheet(code, [&](std::uint8_t* p) {
    if (ReadU16(p + 3) != from) return;
    WriteU16(p + 3, static_cast<std::uint16_t>(to));
    changed = true;
  });
  return changed;
}

}  // namespace ssruntime
