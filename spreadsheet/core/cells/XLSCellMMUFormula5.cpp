// Formula cells: the formula helper and the formula entry (options, XF, last result, body,
// target area, data-table inputs).
#include "spreadsheet/core/cells/XLSCellMMU5.h"

#include "platform/Utf16.h"
#include "spreadsheet/core/cells/XLSCellMMU_p.h"

#include <cstring>
#include <string>

namespace sscore {

namespace {

// Packs a formula cell into one variable-length entry and unpacks it again. An entry holds a
// length word, an options byte, an optional XF, the cached result, the formula body, then an
// optional area and optional data-table inputs. The helper is the staging object: setters fill it,
// CalcEntrySize measures it and StoreFormula writes it, while LoadFormula does the reverse. The
// measuring, writing and reading code must agree on field order and sizes. To change a stored
// formula, the store loads it, sets the position, alters the helper, stores it, releases one XF
// use and looks the cell up again.
constexpr std::uint8_t kOptionArea = 0x40;
constexpr std::uint8_t kOptionDataTable = 0x80;
constexpr std::uint8_t kOptionNoResult = 0x20;
// The low five bits of the options byte hold the formula type and the upper three are the flags
// above, so a type value must stay below 0x20.
constexpr std::uint8_t kFormulaTypeMask = 0x1F;
// Stands in the body's third byte, where source text has 1 (one byte per unit) or 0 (two bytes per
// unit). SetPtgs also puts it in front of the tokens, so such a body carries it twice.
constexpr std::uint8_t kCompiledMarker = 0xFF;
constexpr std::uint8_t kArrayMarker = 0xFE;
constexpr std::uint8_t kDataTableBodyMarker = 0xBA;
// Marker byte, options byte and two 6-byte cells: 1 + 1 + 6 + 6 = 14. The size word and the 0xFF
// byte before them are not counted.
constexpr int kDataTableBodySize = 14;
// Marker byte plus the 6-byte anchor cell.
constexpr int kChildBodySize = 7;
constexpr int kAreaSize = 12;
// Options byte plus two 6-byte cells, written after the body and the area.
constexpr int kDataTableSize = 13;
constexpr int kMaxEntryLength = 0xFFFF;  // the length word of a variable entry

// Callers test IsChild first, so the default case stands for xcftDataTableChild.
std::uint8_t ChildMarker(TXLSCellFormulaType type) {
  switch (type) {
    case xcftArrayChild:
      return 0xB8;
    case xcftArrayChild97:
      return 0xB9;
    default:
      return 0xBB;
  }
}

bool IsChild(TXLSCellFormulaType type) {
  return type == xcftArrayChild || type == xcftArrayChild97 || type == xcftDataTableChild;
}

// Bytes taken by the cached result. A string has a u16 unit count before its UTF-16 units, so "AB"
// takes 2 + 2 * 2 = 6. Booleans and errors take one byte.
int ResultSize(TXLSCellType kind, std::size_t units) {
  switch (kind) {
    case xctFloatFormula:
      return 8;
    case xctStringFormula:
      return 2 + 2 * static_cast<int>(units);
    default:
      return 1;
  }
}

// A helper that has just been cleared has kind xctNone and is refused here, so a result must be
// set before storing; SetNoResult is enough.
std::uint8_t KindCode(TXLSCellType kind) {
  switch (kind) {
    case xctFloatFormula:
      return kCellFloatFormula;
    case xctStringFormula:
      return kCellStringFormula;
    case xctBooleanFormula:
      return kCellBooleanFormula;
    case xctErrorFormula:
      return kCellErrorFormula;
    default:
      throw ESpreadsheetCore("Invalid formula cell type");
  }
}

// The text can start at an odd address inside an entry, so the units are copied into an aligned
// string rather than read in place.
std::string ReadUtf16(const std::uint8_t* at, int units) {
  std::u16string text(static_cast<std::size_t>(units), u'\0');
  std::memcpy(text.data(), at, static_cast<std::size_t>(units) * 2);
  return platform::Utf16ToUtf8(text);
}

// The 12 bytes of an area: u16 first column, u32 first row, u16 last column, u32 last row.
std::uint8_t* WriteArea(std::uint8_t* out, int col1, int row1, int col2, int row2) {
  MMUPutU16(out, static_cast<std::uint16_t>(col1));
  MMUPutU32(out + 2, static_cast<std::uint32_t>(row1));
  MMUPutU16(out + 6, static_cast<std::uint16_t>(col2));
  MMUPutU32(out + 8, static_cast<std::uint32_t>(row2));
  return out + kAreaSize;
}

// Writes a u16 column and a u32 row, and returns the position after them so that calls can be
// nested to write two cells in a row.
std::uint8_t* WriteCell(std::uint8_t* out, int col, int row) {
  MMUPutU16(out, static_cast<std::uint16_t>(col));
  MMUPutU32(out + 2, static_cast<std::uint32_t>(row));
  return out + 6;
}

}  // namespace

// --- Helper ---------------------------------------------------------------------------------

void TXLSFormulaHelper::Clear() {
  FreePtgs();
  Col = -1;
  Row = -1;
  AnchorCol = 0;
  AnchorRow = 0;
  XF = 0;
  Formula.clear();
  FormulaType = xcftNormal;
  FResultKind = xctNone;
  FNoResult = false;
  FNumResult = 0;
  FByteResult = 0;
  FStrResult.clear();
  FHasArea = false;
  FArea = {};
  FDataTable = false;
  DataTableOptions = 0;
  FR1Col = FR2Col = 0xFFFF;
  FR1Row = FR2Row = 0;
}

// Size -1 means there are no tokens, which makes CalcEntrySize and StoreFormula fall back to the
// source text.
void TXLSFormulaHelper::FreePtgs() {
  FOwnedPtgs.clear();
  FPtgs = nullptr;
  FPtgsSize = -1;
}

// Keeps an owned copy behind a 0xFF byte, and the size counts that byte: five token bytes give
// FPtgsSize 6. Even zero tokens give size 1, which still counts as compiled.
void TXLSFormulaHelper::SetPtgs(const std::uint8_t* tokens, int length) {
  FOwnedPtgs.assign(1, kCompiledMarker);
  FOwnedPtgs.insert(FOwnedPtgs.end(), tokens, tokens + length);
  FPtgs = FOwnedPtgs.data();
  FPtgsSize = length + 1;
}

// Builds a three-byte header, 0xFE and the u16 array length, followed by the tokens and the array
// data. The input must hold both parts back to back, tokenLength + arrayLength bytes in all.
void TXLSFormulaHelper::SetPtgsWithArray(const std::uint8_t* tokens, int tokenLength,
                                         int arrayLength) {
  // Fills all three header bytes with the marker; the next line overwrites the last two with the
  // array length.
  FOwnedPtgs.assign(3, kArrayMarker);
  MMUPutU16(&FOwnedPtgs[1], static_cast<std::uint16_t>(arrayLength));
  FOwnedPtgs.insert(FOwnedPtgs.end(), tokens, tokens + tokenLength + arrayLength);
  FPtgs = FOwnedPtgs.data();
  FPtgsSize = tokenLength + arrayLength + 3;
}

// Bytes read from an entry already begin with their own marker, so none is added. The copy lets
// the helper keep them while a replacement entry is written.
void TXLSFormulaHelper::SetStoredPtgs(const std::uint8_t* bytes, int size) {
  FOwnedPtgs.assign(bytes, bytes + size);
  FPtgs = FOwnedPtgs.data();
  FPtgsSize = size;
}

// Borrows the caller's bytes instead of copying them, so they must stay valid until StoreFormula
// has copied them. The size is not touched here and has to be set separately, as
// ReplaceFormulaPtgs does.
void TXLSFormulaHelper::SetPtgsRef(const std::uint8_t* address) {
  FOwnedPtgs.clear();
  FPtgs = address;
}

// The formula is stored as the number 0 plus a flag, and that flag is what tells it apart from a
// computed zero. The flag is set last because SetNumResult clears it.
void TXLSFormulaHelper::SetNoResult() {
  SetNumResult(0);
  FNoResult = true;
}

void TXLSFormulaHelper::SetNumResult(double value) {
  FResultKind = xctFloatFormula;
  FNoResult = false;
  FNumResult = value;
}

void TXLSFormulaHelper::SetStrResult(std::string text) {
  FResultKind = xctStringFormula;
  FNoResult = false;
  FStrResult = std::move(text);
}

void TXLSFormulaHelper::SetBoolResult(bool value) {
  FResultKind = xctBooleanFormula;
  FNoResult = false;
  FByteResult = value ? 1 : 0;
}

// Zero is refused because GetFormulaErrorResult returns 0 to mean that the cell holds no error.
// The code shares FByteResult with the boolean result; FResultKind tells which one it is.
void TXLSFormulaHelper::SetErrorResult(int error) {
  if (error == 0) throw ESpreadsheetCore("Invalid error value");
  FResultKind = xctErrorFormula;
  FNoResult = false;
  FByteResult = static_cast<std::uint8_t>(error);
}

std::string TXLSFormulaHelper::GetErrorResultText() const {
  return ssruntime::CellErrorToText(FByteResult);
}

// Empty or unreadable text removes the area instead of throwing.
void TXLSFormulaHelper::SetRefText(std::string_view text) {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  if (text.empty() || !ssruntime::AreaStrToColRow(text, col1, row1, col2, row2)) {
    FHasArea = false;
    return;
  }
  SetRefArea(col1, row1, col2, row2);
}

void TXLSFormulaHelper::SetRefArea(int col1, int row1, int col2, int row2) {
  // The initializer takes both rows first and then both columns, unlike the parameter order.
  FArea = {row1, row2, col1, col2};
  FHasArea = true;
}

std::string TXLSFormulaHelper::GetRefText() const {
  return ssruntime::AreaToRefStr(FArea.Col1, FArea.Row1, FArea.Col2, FArea.Row2);
}

// Text that does not parse is ignored, so an input set earlier stays as it was.
void TXLSFormulaHelper::SetR1Text(std::string_view text) {
  int col = 0, row = 0;
  if (ssruntime::RefStrToColRow(text, col, row)) SetR1(col, row);
}

void TXLSFormulaHelper::SetR2Text(std::string_view text) {
  int col = 0, row = 0;
  if (ssruntime::RefStrToColRow(text, col, row)) SetR2(col, row);
}

// Setting either input turns on the data-table tail, which holds both cells. An input that was not
// set is written with column 0xFFFF and reads back as unset.
void TXLSFormulaHelper::SetR1(int col, int row) {
  FR1Col = col;
  FR1Row = row;
  FDataTable = true;
}

void TXLSFormulaHelper::SetR2(int col, int row) {
  FR2Col = col;
  FR2Row = row;
  FDataTable = true;
}

std::string TXLSFormulaHelper::GetR1Text() const {
  return FR1Col == 0xFFFF ? std::string() : ssruntime::ColRowToRefStr(FR1Col, FR1Row);
}

std::string TXLSFormulaHelper::GetR2Text() const {
  return FR2Col == 0xFFFF ? std::string() : ssruntime::ColRowToRefStr(FR2Col, FR2Row);
}

// Counts the bytes after the length word, choosing the body in the same order as StoreFormula:
// data table, child, tokens, then text. With no XF, a number result and five tokens given to
// SetPtgs, that is 1 + 8 + (6 + 3) = 18. For text it also sets FAllBelow256, which StoreFormula
// reads to pick the unit width, so this must run before the entry is written.
int TXLSFormulaHelper::CalcEntrySize() const {
  int size = 1 + (XF != 0 ? 2 : 0);
  size += ResultSize(FResultKind, platform::Utf16Length(FStrResult));
  if (FormulaType == xcftDataTable) {
    size += 3 + kDataTableBodySize;
  } else if (IsChild(FormulaType)) {
    size += 3 + kChildBodySize;
  } else if (FPtgsSize > 0) {
    size += FPtgsSize + 3;
  } else {
    const std::u16string units = platform::Utf8ToUtf16(Formula);
    FAllBelow256 = true;
    for (const char16_t unit : units)
      if (unit > 0xFF) FAllBelow256 = false;
    size += static_cast<int>(units.size()) * (FAllBelow256 ? 1 : 2) + 3;
  }
  if (FHasArea) size += kAreaSize;
  if (FDataTable) size += kDataTableSize;
  return size;
}

// --- Formula entries in the store -----------------------------------------------------------

const std::uint8_t* TXLSCellMMU::FormulaBody(const TXLSCellItem& item) {
  const std::uint8_t code = item.Type & kCellCodeMask;
  if ((item.Type & kMMUVarEntryFlag) == 0 || code < kCellFloatFormula || code > kCellErrorFormula)
    throw ESpreadsheetCore("Invalid XLate code");
  const std::uint8_t* result = GetValuePtr(item);
  switch (code) {
    case kCellFloatFormula:
      return result + 8;
    case kCellStringFormula:
      return result + 2 + 2 * MMUGetU16(result);
    default:
      return result + 1;
  }
}

bool TXLSCellMMU::IsFormulaCompiled(const TXLSCellItem& item) {
  return FormulaBody(item)[2] == kCompiledMarker;
}

// The pointer leads into the entry itself, so it must not be used after the entry is moved or
// replaced. The size includes the marker byte that begins the stored tokens.
int TXLSCellMMU::GetFormulaPtgs(const TXLSCellItem& item, const std::uint8_t*& ptgs) {
  const std::uint8_t* body = FormulaBody(item);
  if (body[2] != kCompiledMarker) throw ESpreadsheetCore("Formula is not compiled");
  ptgs = body + 3;
  return MMUGetU16(body);
}

void TXLSCellMMU::GetFormulaSource(const TXLSCellItem& item, std::string& text) {
  text.clear();
  if (item.Data == nullptr) return;
  const std::uint8_t* body = FormulaBody(item);
  // For text this counts UTF-16 units, not bytes; a body with marker 0 therefore takes twice as
  // many bytes.
  const int count = MMUGetU16(body);
  switch (body[2]) {
    case 1:
      for (int at = 0; at < count; ++at) {
        // A one-byte unit is at most 0xFF and so cannot be half of a surrogate pair, which allows
        // converting units one at a time. Two-byte text is converted as a whole for that reason.
        const auto unit = static_cast<char16_t>(body[3 + at]);
        text += platform::Utf16ToUtf8(std::u16string_view(&unit, 1));
      }
      return;
    case 0:
      text = ReadUtf16(body + 3, count);
      return;
    case kCompiledMarker:
      throw ESpreadsheetCore("Formula is compiled");
    default:
      throw ESpreadsheetCore("Invalid formula");
  }
}

// Any other kind of cell gives 0, and so does a formula stored without a result;
// IsFormulaWithoutResult separates the latter from a real zero.
double TXLSCellMMU::GetFormulaNumResult(const TXLSCellItem& item) {
  if (item.Data == nullptr ||
      item.Type != (kMMUVarEntryFlag | kCellFloatFormula | (item.Type & kCellXFFlag)))
    return 0;
  double value;
  // The number starts 3 bytes into the entry, or 5 with an XF, so it may be unaligned and is
  // copied out.
  std::memcpy(&value, GetValuePtr(item), sizeof value);
  return value;
}

std::string TXLSCellMMU::GetFormulaStrResult(const TXLSCellItem& item) {
  if (item.Data == nullptr || (item.Type & kMMUVarEntryFlag) == 0 ||
      (item.Type & kCellCodeMask) != kCellStringFormula)
    return {};
  const std::uint8_t* result = GetValuePtr(item);
  return ReadUtf16(result + 2, MMUGetU16(result));
}

bool TXLSCellMMU::GetFormulaBoolResult(const TXLSCellItem& item) {
  return item.Data != nullptr && (item.Type & kMMUVarEntryFlag) != 0 &&
         (item.Type & kCellCodeMask) == kCellBooleanFormula && *GetValuePtr(item) == 1;
}

bool TXLSCellMMU::IsFormulaWithoutResult(const TXLSCellItem& item) {
  return item.Data != nullptr && (item.Type & kMMUVarEntryFlag) != 0 &&
         (item.Data[2] & kOptionNoResult) != 0;
}

int TXLSCellMMU::GetFormulaErrorResult(const TXLSCellItem& item) {
  if (item.Data == nullptr || (item.Type & kMMUVarEntryFlag) == 0 ||
      (item.Type & kCellCodeMask) != kCellErrorFormula)
    return 0;
  return *GetValuePtr(item);
}

// Writes the helper's contents as the entry for its Col and Row. The kind, position and length
// checks come before the XF use is counted and before the entry is added, so a formula refused by
// them leaves neither behind.
void TXLSCellMMU::StoreFormula() {
  TXLSFormulaHelper& helper = *FFormula;
  const std::uint8_t code = KindCode(helper.FResultKind);
  CheckPosition(helper.Col, helper.Row);
  FHasFormulas = true;
  std::u16string result;
  if (helper.FResultKind == xctStringFormula) result = platform::Utf8ToUtf16(helper.FStrResult);
  int length = helper.CalcEntrySize();
  if (length > kMaxEntryLength && !result.empty()) {
    // The cached result is cut to what the length word allows; the formula stays and a
    // spreadsheet program recomputes it. A surrogate pair is never split.
    const int excessUnits = (length - kMaxEntryLength + 1) / 2;
    std::size_t keep =
        result.size() > static_cast<std::size_t>(excessUnits) ? result.size() - excessUnits : 0;
    if (keep > 0 && result[keep - 1] >= 0xD800 && result[keep - 1] <= 0xDBFF) --keep;
    length -= 2 * static_cast<int>(result.size() - keep);
    result.resize(keep);
  }
  if (length > kMaxEntryLength)
    throw ESpreadsheetCore("formula cell " + ssruntime::ColRowToRefStr(helper.Col, helper.Row) +
                           " needs " + std::to_string(length) +
                           " bytes; a cell entry holds at most 65535");

  UseXF(helper.XF);
  if (SelectRowBlock(helper.Row)) CellStoreUseDefaultXF(FStyles);
  const auto type = static_cast<std::uint8_t>(code | (helper.XF != 0 ? kCellXFFlag : 0));
  // The added 2 steps over the length word, which the computed length does not include.
  std::uint8_t* out =
      FBlockManager->AddVarEntry(helper.Row % kMMURowsPerBlock, helper.Col, length, type) + 2;
  *out++ = static_cast<std::uint8_t>(helper.FormulaType | (helper.FHasArea ? kOptionArea : 0) |
                                     (helper.FDataTable ? kOptionDataTable : 0) |
                                     (helper.FNoResult ? kOptionNoResult : 0));
  if (helper.XF != 0) {
    MMUPutU16(out, static_cast<std::uint16_t>(helper.XF));
    out += 2;
  }
  // From here on, each part must take exactly the bytes CalcEntrySize counted for it, because the
  // entry was reserved with that length.
  switch (helper.FResultKind) {
    case xctFloatFormula:
      std::memcpy(out, &helper.FNumResult, 8);
      out += 8;
      break;
    case xctStringFormula:
      MMUPutU16(out, static_cast<std::uint16_t>(result.size()));
      std::memcpy(out + 2, result.data(), result.size() * 2);
      out += 2 + 2 * result.size();
      break;
    default:
      *out++ = helper.FByteResult;
      break;
  }
  if (helper.FormulaType == xcftDataTable) {
    MMUPutU16(out, kDataTableBodySize);
    out[2] = kCompiledMarker;
    out[3] = kDataTableBodyMarker;
    out[4] = helper.DataTableOptions;
    out = WriteCell(WriteCell(out + 5, helper.FR1Col, helper.FR1Row), helper.FR2Col, helper.FR2Row);
  } else if (IsChild(helper.FormulaType)) {
    MMUPutU16(out, kChildBodySize);
    out[2] = kCompiledMarker;
    out[3] = ChildMarker(helper.FormulaType);
    out = WriteCell(out + 4, helper.AnchorCol, helper.AnchorRow);
  } else if (helper.FPtgsSize > 0) {
    // The size word counts the stored tokens with their own leading marker, but not the 0xFF
    // written next.
    MMUPutU16(out, static_cast<std::uint16_t>(helper.FPtgsSize));
    out[2] = kCompiledMarker;
    std::memcpy(out + 3, helper.FPtgs, static_cast<std::size_t>(helper.FPtgsSize));
    out += 3 + helper.FPtgsSize;
  } else {
    const std::u16string units = platform::Utf8ToUtf16(helper.Formula);
    MMUPutU16(out, static_cast<std::uint16_t>(units.size()));
    out[2] = helper.FAllBelow256 ? 1 : 0;
    out += 3;
    for (const char16_t unit : units) {
      if (helper.FAllBelow256) {
        *out++ = static_cast<std::uint8_t>(unit);
      } else {
        MMUPutU16(out, unit);
        out += 2;
      }
    }
  }
  if (helper.FHasArea)
    out =
        WriteArea(out, helper.FArea.Col1, helper.FArea.Row1, helper.FArea.Col2, helper.FArea.Row2);
  if (helper.FDataTable) {
    *out++ = helper.DataTableOptions;
    WriteCell(WriteCell(out, helper.FR1Col, helper.FR1Row), helper.FR2Col, helper.FR2Row);
  }
}

// Rebuilds the helper from an entry so that it can be changed and stored again. The entry does not
// hold its own position, so Col and Row stay at -1 and the caller must set them before
// StoreFormula.
void TXLSCellMMU::LoadFormula(const TXLSCellItem& item) {
  TXLSFormulaHelper& helper = *FFormula;
  helper.Clear();
  helper.FResultKind = GetCellType(item);
  const std::uint8_t* body = FormulaBody(item);
  const std::uint8_t options = item.Data[2];
  helper.FormulaType = static_cast<TXLSCellFormulaType>(options & kFormulaTypeMask);
  helper.XF = GetXF(item);
  helper.FNoResult = (options & kOptionNoResult) != 0;
  const std::uint8_t* result = GetValuePtr(item);
  switch (helper.FResultKind) {
    case xctFloatFormula:
      std::memcpy(&helper.FNumResult, result, 8);
      break;
    case xctStringFormula:
      helper.FStrResult = ReadUtf16(result + 2, MMUGetU16(result));
      break;
    default:
      helper.FByteResult = *result;
      break;
  }
  const int size = MMUGetU16(body);
  const std::uint8_t marker = body[2];
  const std::uint8_t* bytes = body + 3;
  // Will point just past the body, where the optional area and data-table inputs begin; each
  // branch has to set it.
  const std::uint8_t* tail = nullptr;
  if (helper.FormulaType == xcftDataTable) {
    // The inputs are assigned directly instead of through SetR1 and SetR2, which would turn on
    // FDataTable and add a 13-byte tail on the next store. That flag comes from the options byte
    // alone.
    helper.DataTableOptions = bytes[1];
    helper.FR1Col = MMUGetU16(bytes + 2);
    helper.FR1Row = static_cast<int>(MMUGetU32(bytes + 4));
    helper.FR2Col = MMUGetU16(bytes + 8);
    helper.FR2Row = static_cast<int>(MMUGetU32(bytes + 10));
    tail = bytes + size;
  } else if (IsChild(helper.FormulaType)) {
    helper.AnchorCol = MMUGetU16(bytes + 1);
    helper.AnchorRow = static_cast<int>(MMUGetU32(bytes + 3));
    tail = bytes + size;
  } else if (marker == kCompiledMarker) {
    helper.SetStoredPtgs(bytes, size);
    tail = bytes + size;
  } else if (marker == 1) {
    for (int at = 0; at < size; ++at) {
      const auto unit = static_cast<char16_t>(bytes[at]);
      helper.Formula += platform::Utf16ToUtf8(std::u16string_view(&unit, 1));
    }
    tail = bytes + size;
  } else if (marker == 0) {
    helper.Formula = ReadUtf16(bytes, size);
    // The size is in units here, so ten units put the tail 20 bytes further on.
    tail = bytes + 2 * size;
  } else {
    throw ESpreadsheetCore("Invalid stored formula");
  }
  // The area comes before the data-table inputs, as StoreFormula writes them, so tail must move
  // past it before the inputs are read.
  if ((options & kOptionArea) != 0) {
    helper.SetRefArea(MMUGetU16(tail), static_cast<int>(MMUGetU32(tail + 2)), MMUGetU16(tail + 6),
                      static_cast<int>(MMUGetU32(tail + 8)));
    tail += kAreaSize;
  }
  if ((options & kOptionDataTable) != 0) {
    helper.DataTableOptions = tail[0];
    helper.SetR1(MMUGetU16(tail + 1), static_cast<int>(MMUGetU32(tail + 3)));
    helper.SetR2(MMUGetU16(tail + 7), static_cast<int>(MMUGetU32(tail + 9)));
  }
}

// Storing a loaded formula again adds a use of its XF; the entry it replaces gives one back.
void TXLSCellMMU::SetFormulaNumResult(TXLSCellItem& item, int col, double value, int row) {
  if (item.Data == nullptr || (item.Type & kMMUVarEntryFlag) == 0)
    throw ESpreadsheetCore("Cell is not formula");
  // A number replaces a number in the same eight bytes, so the entry is patched in place. Any
  // other result kind has a different size or code and needs a new entry.
  if ((item.Type & kCellCodeMask) == kCellFloatFormula) {
    std::memcpy(GetValuePtr(item), &value, sizeof value);
    item.Data[2] &= static_cast<std::uint8_t>(~kOptionNoResult);  // it has a result now
    return;
  }
  LoadFormula(item);
  FFormula->Col = col;
  FFormula->Row = row;
  FFormula->SetNumResult(value);
  StoreFormula();
  CellStoreReleaseXF(FStyles, FFormula->XF);
  // The item still describes the entry from before the store, so it is looked up again for the
  // caller.
  FindCell(col, row, item);
}

void TXLSCellMMU::SetFormulaStrResult(TXLSCellItem& item, int col, std::string_view text, int row) {
  if (item.Data == nullptr || (item.Type & kMMUVarEntryFlag) == 0)
    throw ESpreadsheetCore("Cell is not formula");
  // An unchanged string needs no rewrite. There is no flag to clear either, because SetNoResult
  // stores its formulas as numbers.
  if ((item.Type & kCellCodeMask) == kCellStringFormula && GetFormulaStrResult(item) == text)
    return;
  LoadFormula(item);
  FFormula->Col = col;
  FFormula->Row = row;
  FFormula->SetStrResult(std::string(text));
  StoreFormula();
  CellStoreReleaseXF(FStyles, FFormula->XF);
  FindCell(col, row, item);
}

// Swaps the tokens while keeping the formula type, XF, area and data-table inputs. The cached
// result stays unless dropResult is set. For data tables and children StoreFormula builds the body
// from the helper's cells, so the new tokens are not written.
void TXLSCellMMU::ReplaceFormulaPtgs(int col, int row, int size, const std::uint8_t* ptgs,
                                     TXLSCellItem& item, bool dropResult) {
  if (item.Type == 0 || item.Data == nullptr) throw ESpreadsheetCore("Invalid formula");
  LoadFormula(item);
  FFormula->Col = col;
  FFormula->Row = row;
  if (dropResult) FFormula->SetNoResult();
  // Must follow LoadFormula, which clears the helper and may load the old tokens and their size;
  // both are replaced here.
  FFormula->SetPtgsRef(ptgs);
  FFormula->SetPtgsSize(size);
  StoreFormula();
  CellStoreReleaseXF(FStyles, FFormula->XF);
  FindCell(col, row, item);
}

// Looks a formula up without touching the shared helper and returns copies of its tokens or text.
// A position out of range, an empty block or row, a missing cell or a cell without a variable
// entry gives nullopt.
std::optional<ssruntime::TXLSCellFormula> TXLSCellMMU::FindFormula(int col, int row) const {
  if (row < 0 || row > ssruntime::kXc12MaxRow || col < 0 || col > ssruntime::kXc12MaxCol)
    return std::nullopt;
  const auto block = static_cast<std::size_t>(row / kMMURowsPerBlock);
  if (block >= FBlocks.size() || FBlocks[block]->Buffer == nullptr) return std::nullopt;
  // Offsets are kept per row within the block, so row 300 uses slot 300 % 256 = 44. A negative
  // offset means the row has no cells.
  const std::int32_t offset = FBlocks[block]->Offsets[static_cast<std::size_t>(row % 256)];
  if (offset < 0) return std::nullopt;
  // A cursor of its own, so that the store's current row and walk stay where they are.
  TXLSMMUVectorIterator cursor;
  cursor.Reset(FBlocks[block]->Buffer.get() + offset);
  int column = col;
  if (!cursor.Seek(column)) return std::nullopt;
  const TXLSCellItem item{cursor.RunType(), cursor.Located()};
  if ((item.Type & kMMUVarEntryFlag) == 0) return std::nullopt;
  ssruntime::TXLSCellFormula formula;
  if (IsFormulaCompiled(item)) {
    const std::uint8_t* ptgs = nullptr;
    const int size = GetFormulaPtgs(item, ptgs);
    formula.Compiled = true;
    // The formula units read plain token code: the compiled form's own 0xFF marker is dropped.
    if (size > 0 && ptgs[0] == kCompiledMarker)
      formula.Ptgs.assign(ptgs + 1, ptgs + size);
    else
      formula.Ptgs.assign(ptgs, ptgs + size);
  } else {
    GetFormulaSource(item, formula.Source);
  }
  return formula;
}

}  // namespace sscore
