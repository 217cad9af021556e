// Cell, formula, row and column records of the BIFF reader: into the current sheet's cell
// store, or to the cell event while the model reads directly.
#include "spreadsheet/xls/BIFF_Read5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_Read_p.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"

#include "platform/Utf16.h"

#include <cstdio>
#include <cstring>

namespace ssxls {

namespace {

// A shared formula comes under either of two ids. The tests below accept both without looking at
// the file version.
constexpr std::uint16_t kRecIdSHRFMLA = 0x04BC;
constexpr std::uint16_t kRecIdSHRFMLA_BIFF5 = 0x00BC;
constexpr std::uint16_t kRecIdARRAY = 0x0221;
constexpr std::uint16_t kRecIdTABLE = 0x0236;
constexpr std::size_t kTableSize = 16;
// The BIFF2 id also tells the layout: FollowingString reads a one-byte length under it and, from
// BIFF3 on, a u16 length under the other.
constexpr std::uint16_t kRecIdSTRING = 0x0207;
constexpr std::uint16_t kRecIdSTRING_BIFF2 = 0x0007;
// Both tokens are five bytes long: the id, then a u16 row and a u16 column of the cell that holds
// the real formula.
constexpr std::uint8_t kPtgExp = 0x01;
constexpr std::uint8_t kPtgTbl = 0x02;
// TABLE flags and the model's data-table options they become.
constexpr std::uint8_t kTableRowInput = 0x04;
constexpr std::uint8_t kTableTwoInputs = 0x08;
constexpr std::uint8_t kTableDeleted1 = 0x10;
constexpr std::uint8_t kTableDeleted2 = 0x20;
constexpr std::uint8_t kOptionDeleted1 = 1;
constexpr std::uint8_t kOptionDeleted2 = 2;
constexpr std::uint8_t kOptionTwoInputs = 4;
constexpr std::uint8_t kOptionRowInput = 8;
constexpr std::size_t kFormulaTokens = 22;  // BIFF5/8 FORMULA: tokens after the u16 at 20
// Bit of the FORMULA flags (u16 at 14). With a leading kPtgExp it selects a shared formula;
// without it the same token points to an array formula.
constexpr std::uint16_t kFormulaShared = 0x0008;
// Kinds of a result that is not a number. They stand in the first of its eight bytes and count
// only when the last two bytes are 0xFFFF.
constexpr std::uint8_t kResultString = 0;
constexpr std::uint8_t kResultBoolean = 1;
constexpr std::uint8_t kResultError = 2;
constexpr std::uint8_t kResultEmpty = 3;

// Little-endian u16. There is no bounds check here, so callers test the size of the data first.
std::uint16_t Word(const std::uint8_t* data) {
  return static_cast<std::uint16_t>(data[0] | data[1] << 8);
}

}  // namespace

sscore::TXc12DataWorksheet& TXLSReadBIFF::CurrentSheet() const {
  // FCurrentSheet is -1 until a sheet has begun, so a cell record met before that ends the read
  // with an error instead of indexing the sheet list.
  if (FCurrentSheet < 0 || FCurrentSheet >= FManager.GetSheets().Count())
    throw ESpreadsheetXls("Cell record outside a worksheet");
  return FManager.GetSheets().GetItems(FCurrentSheet);
}

// A format index the file does not define (BIFF2-4 files may have no XF records) gives the
// default format: the value is kept.
int TXLSReadBIFF::CellXF(std::size_t at) const {
  return ModelXF(U16(at));
}

// The model's entry 0 is the default format, so the file's entries sit one place higher: file XF
// 15 is model XF 16. With 16 model entries (0 to 15) that index is out of range and gives 0, as
// does an empty slot.
int TXLSReadBIFF::ModelXF(int fileXF) const {
  const int xf = fileXF + 1;
  const sscore::TXc12XFs& xfs = FManager.GetStyleSheet().XFs();
  if (xf >= static_cast<int>(xfs.Count()) || xfs.GetItems(static_cast<std::size_t>(xf)) == nullptr)
    return 0;
  return xf;
}

// The manager's one event cell is reset and filled again for each cell. The caller must set the
// value and call DoReadCell before asking for the next one, or the earlier cell is lost.
sscore::TXLSEventCell* TXLSReadBIFF::EventCell(int col, int row) {
  if (!FManager.DirectRead) return nullptr;
  sscore::TXLSEventCell& cell = FManager.GetEventCell();
  cell.Reset();
  cell.SheetIndex = FCurrentSheet;
  cell.SheetName = CurrentSheet().Name;
  cell.SetCol(col);
  cell.SetRow(row);
  return &cell;
}

// Clearing FKeepRaw stops the record from being kept as read beside the cell that now holds its
// value; the two would otherwise both be written. When reading directly, the value goes to the
// event, nothing is stored and xf is not passed on.
void TXLSReadBIFF::SetNumberCell(int col, int row, int xf, double value) {
  FKeepRaw = false;
  if (sscore::TXLSEventCell* cell = EventCell(col, row)) {
    cell->SetAsFloat(value);
    FManager.DoReadCell();
    return;
  }
  CurrentSheet().Cells().StoreFloat(col, row, value, xf);
}

void TXLSReadBIFF::SetStringCell(int col, int row, int xf, const std::string& text) {
  FKeepRaw = false;
  if (sscore::TXLSEventCell* cell = EventCell(col, row)) {
    cell->SetAsString(text);
    FManager.DoReadCell();
    return;
  }
  CurrentSheet().Cells().StoreString(col, row, text, xf);
}

// value is the file's byte for both kinds: an error code to be translated for the model, or a
// boolean where anything but 0 is true.
void TXLSReadBIFF::SetBoolErrCell(int col, int row, int xf, bool isError, std::uint8_t value) {
  FKeepRaw = false;
  if (sscore::TXLSEventCell* cell = EventCell(col, row)) {
    if (isError)
      cell->SetAsError(ssruntime::ErrorCodeToCellError(value));
    else
      cell->SetAsBoolean(value != 0);
    FManager.DoReadCell();
    return;
  }
  sscore::TXLSCellMMU& cells = CurrentSheet().Cells();
  if (isError)
    cells.SetError(col, row, ssruntime::ErrorCodeToCellError(value), xf);
  else
    cells.SetBoolean(col, row, value != 0, xf);
}

// Blank cells raise no event: they go into the cell store even while the model reads directly.
void TXLSReadBIFF::RecBLANK() {
  FKeepRaw = false;
  CurrentSheet().Cells().SetBlank(U16(2), U16(0), CellXF(4));
}

void TXLSReadBIFF::RecMULBLANK() {
  FKeepRaw = false;
  // Without this check a record shorter than 6 bytes would wrap the unsigned subtraction below to
  // a huge count.
  Need(6);
  const int row = U16(0);
  const int first = U16(2);
  // Row and first column take 4 bytes and the last column 2 at the end; between them is one u16 XF
  // per cell. A length of 12 gives 3 cells with XFs at 4, 6 and 8. The stored last column is not
  // read: the length decides.
  const std::size_t count = (FHeader.Length - 6) / 2;
  sscore::TXLSCellMMU& cells = CurrentSheet().Cells();
  for (std::size_t index = 0; index < count; ++index)
    cells.SetBlank(first + static_cast<int>(index), row, CellXF(4 + index * 2));
}

void TXLSReadBIFF::RecNUMBER() {
  SetNumberCell(U16(2), U16(0), CellXF(4), F64(6));
}

// The RK value is a packed 32-bit number. It is passed as signed because its integer form can be
// negative.
void TXLSReadBIFF::RecRK() {
  SetNumberCell(U16(2), U16(0), CellXF(4), ssruntime::RKToFloat(static_cast<std::int32_t>(U32(6))));
}

void TXLSReadBIFF::RecMULRK() {
  FKeepRaw = false;
  Need(6);
  const int row = U16(0);
  const int first = U16(2);
  // Each cell takes 6 bytes, a u16 XF and a u32 RK value, between the 4-byte start and the 2-byte
  // last column. A length of 18 gives 2 cells: XFs at 4 and 10, values at 6 and 12.
  const std::size_t count = (FHeader.Length - 6) / 6;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t at = 4 + index * 6;
    SetNumberCell(first + static_cast<int>(index), row, CellXF(at),
                  ssruntime::RKToFloat(static_cast<std::int32_t>(U32(at + 2))));
  }
}

// In this layout three attribute bytes at 4 to 6 stand where later versions have the XF index. The
// value therefore starts at 7 and the cell takes the default format 0. The integer is unsigned, 0
// to 65535.
void TXLSReadBIFF::RecINTEGER() {
  SetNumberCell(U16(2), U16(0), 0, U16(7));
}

void TXLSReadBIFF::RecNUMBER_BIFF2() {
  SetNumberCell(U16(2), U16(0), 0, F64(7));
}

void TXLSReadBIFF::RecLABEL_BIFF2() {
  // U8 does not check the record's length, so the length byte at 7 has to be covered here before
  // it is read.
  Need(8);
  SetStringCell(U16(2), U16(0), 0, RecordText(8, U8(7), false));
}

void TXLSReadBIFF::RecLABEL() {
  const int col = U16(2);
  const int row = U16(0);
  const int xf = CellXF(4);
  const std::size_t count = U16(6);
  std::string text;
  if (Is97()) {
    text = RecordText(8, count, true);
  } else if (count > 0) {
    Need(9);
    // Before BIFF8 the byte at 8 may be a flag or already text. 1 means two bytes per character,
    // so 3 characters need 9 + 6 = 15 bytes; 0 is a flag before 8-bit text, which starts at 9;
    // another value is taken as the first character, and the text starts at 8.
    if (U8(8) == 1) {
      Need(9 + count * 2);
      text = ssruntime::FlaggedCharsToStr(&FBuffer[8], FHeader.Length - 8, static_cast<int>(count));
    } else {
      text = RecordText(U8(8) == 0 ? 9 : 8, count, false);
    }
  }
  SetStringCell(col, row, xf, text);
}

// In these versions the text follows the u16 count directly, so the byte at 8 is not tested for a
// flag as RecLABEL does.
void TXLSReadBIFF::RecLABEL34() {
  SetStringCell(U16(2), U16(0), CellXF(4), RecordText(8, U16(6), false));
}

void TXLSReadBIFF::RecLABELSST() {
  FKeepRaw = false;
  const int col = U16(2);
  const int row = U16(0);
  const int xf = CellXF(4);
  const std::uint32_t index = U32(6);
  sscore::TXc12DataSST& sst = FManager.GetSST();
  // The index is checked against the strings read so far, so the shared string table has to be
  // read before the cells that use it.
  if (index >= static_cast<std::uint32_t>(sst.Count()))
    throw ESpreadsheetXls("Shared string " + std::to_string(index) + " does not exist (" +
                          std::to_string(sst.Count()) + " read)");
  if (sscore::TXLSEventCell* cell = EventCell(col, row)) {
    cell->SetAsString(std::string(sst.GetItemText(static_cast<int>(index))));
    FManager.DoReadCell();
    return;
  }
  // The cell keeps the index, not a copy of the text, so the table's order must not change under
  // the stored cells.
  CurrentSheet().Cells().StoreStringIndex(col, row, static_cast<int>(index), xf);
}

void TXLSReadBIFF::RecBOOLERR() {
  // The value is at 6 and the kind at 7, where 1 means an error code. U8 does not check the
  // length, so both bytes are covered first.
  Need(8);
  SetBoolErrCell(U16(2), U16(0), CellXF(4), U8(7) == 1, U8(6));
}

// --- Formulas ----------------------------------------------------------------------------------

bool TXLSReadBIFF::FollowingString(std::string& text) {
  // Peeking leaves a record of another kind in the stream for the main loop. The STRING data goes
  // into a vector of its own, so the FORMULA record in FBuffer stays readable for the caller.
  const std::uint16_t next = FStream->PeekRecordId();
  if (next != kRecIdSTRING && next != kRecIdSTRING_BIFF2) return false;
  std::vector<std::uint8_t> data;
  ReadNextRecord(next, data);
  const std::size_t size = data.size();
  if (next == kRecIdSTRING_BIFF2 || FVersion <= ssruntime::xvExcel21) {
    // One length byte, then the characters: a length of 5 needs 6 bytes.
    if (size < 1 || size < 1u + data[0]) throw ESpreadsheetXls("STRING record is too short");
    text = Text8(data.data() + 1, data[0]);
    return true;
  }
  if (size < 2) throw ESpreadsheetXls("STRING record is too short");
  const std::size_t count = Word(data.data());
  if (count == 0) {
    text.clear();
  } else if (Is97()) {
    // A long text goes on in CONTINUE records, each part behind its own flag byte.
    std::vector<std::vector<std::uint8_t>> parts;
    // data is moved away here; count was taken from it before.
    parts.push_back(std::move(data));
    while (FStream->PeekRecordId() == kRecIdCONTINUE)
      ReadNextRecord(kRecIdCONTINUE, parts.emplace_back());
    TContinuedData reader(std::move(parts), "STRING record is too short");
    // Steps over the character count, which was already read above, to reach the flag byte.
    reader.U16();
    // Bit 0 of the flag byte tells 16-bit characters from 8-bit ones.
    const bool wide = (reader.U8() & 1) != 0;
    text = platform::Utf16ToUtf8(reader.Chars(count, wide));
  } else {
    if (size < 2 + count) throw ESpreadsheetXls("STRING record is too short");
    text = Text8(data.data() + 2, count);
  }
  return true;
}

// The result of a formula record whose tokens this engine cannot keep (BIFF2-4): the value
// alone, so that nothing of what the sheet shows is lost.
std::string TXLSReadBIFF::StoreOldFormulaValue(int col, int row, int xf, std::size_t resultAt) {
  // resultAt is 7 for BIFF2, whose cells have three attribute bytes, and 6 for the later layouts
  // with a u16 XF index.
  Need(resultAt + 8);
  const std::uint8_t* result = &FBuffer[resultAt];
  // The last two bytes are the sign and exponent end of a double. 0xFFFF there would be a NaN, so
  // no ordinary number is mistaken for a marked result. A marked result of an unknown kind is read
  // as a number.
  if (Word(result + 6) != 0xFFFF || result[0] > kResultEmpty) {
    SetNumberCell(col, row, xf, F64(resultAt));
    return {};
  }
  std::string text;
  switch (result[0]) {
    case kResultBoolean:
    case kResultError:
      SetBoolErrCell(col, row, xf, result[0] == kResultError, result[2]);
      return {};
    case kResultEmpty:
      SetStringCell(col, row, xf, "");
      return {};
    default:
      // The return value is not needed: when no STRING record follows, text stays empty and the
      // cell gets an empty text.
      FollowingString(text);
      SetStringCell(col, row, xf, text);
      return text;
  }
}

void TXLSReadBIFF::KeepBiff5Formula(int col, int row, int xf, std::span<const std::uint8_t> tokens,
                                    std::size_t tokenLength, std::span<const std::uint8_t> array) {
  Need(kFormulaTokens);
  TKeptFormula kept;
  kept.Tokens.assign(tokens.begin(), tokens.end());
  kept.TokenLength = tokenLength;
  std::copy_n(&FBuffer[6], kept.Result.size(), kept.Result.begin());
  // The tokens passed in for a shared formula are already the cell's own, moved to its place. The
  // shared flag must go, or the formula would claim a SHRFMLA record that no longer belongs to it.
  kept.Flags = static_cast<std::uint16_t>(U16(14) & ~kFormulaShared);
  if (!array.empty()) {
    kept.Array = true;
    // The ARRAY record gives rows first, then columns: u16 rows at 0 and 2, byte columns at 4 and
    // 5.
    kept.ArrayArea = {Word(&array[0]), Word(&array[2]), array[4], array[5]};
    kept.ArrayFlags = Word(&array[6]);
  }
  // Stores the value and takes a following STRING record off the stream. It comes before the move
  // below so that the text is kept with the formula.
  kept.Text = StoreOldFormulaValue(col, row, xf, 6);
  // The key is row first, then column, unlike the (col, row) order of the parameters.
  if (InWorksheet()) CurrentXlsSheet().KeptFormulas[{row, col}] = std::move(kept);
}

// Sorts a formula by its first token: a shared formula is expanded for this cell, a data table or
// array is stored as anchor or child, and the rest goes to StoreFormulaCell. Records tied to the
// formula are taken here, before the result is read, because a STRING record with the text comes
// after them.
void TXLSReadBIFF::RecFORMULA() {
  FKeepRaw = false;
  if (FVersion <= ssruntime::xvExcel40) {
    // BIFF2 cells carry three attribute bytes instead of an XF index.
    if (FHeader.RecID == 0x0006)
      StoreOldFormulaValue(U16(2), U16(0), 0, 7);
    else
      RecFORMULA34();
    return;
  }
  Need(kFormulaTokens);
  const int row = U16(0);
  const int col = U16(2);
  const int xf = CellXF(4);
  const std::uint16_t flags = U16(14);
  const std::size_t tokenLength = U16(20);
  Need(kFormulaTokens + tokenLength);
  const std::span<const std::uint8_t> tokens(&FBuffer[kFormulaTokens], tokenLength);
  // A reference holds no formula of its own, just the row and column of the cell that does.
  const bool reference = tokenLength >= 5 && tokens[0] == kPtgExp;
  if (reference && (flags & kFormulaShared) != 0) {
    const std::uint16_t next = FStream->PeekRecordId();
    // The SHRFMLA record follows the first cell that uses it. Later cells find it in
    // FSharedFormulas.
    if (next == kRecIdSHRFMLA || next == kRecIdSHRFMLA_BIFF5) ReadSharedFormula(next);
    const int refRow = Word(&tokens[1]);
    const int refCol = Word(&tokens[3]);
    // The referenced cell, not the current one, must lie in the shared range. A reference to row
    // 4, column 2 matches a range of rows 4 to 9 in column 2. If ranges overlap, the one read
    // first is used.
    for (const TSharedFormula& shared : FSharedFormulas) {
      if (refRow < shared.Row1 || refRow > shared.Row2 || refCol < shared.Col1 ||
          refCol > shared.Col2)
        continue;
      // The fixup rewrites the tokens in place for this cell. It works on a copy because the
      // stored ones must stay relative for the other cells. Just the tokens are fixed up; array
      // constants behind them are left as they are.
      std::vector<std::uint8_t> own = shared.Tokens;
      ssruntime::FixupSharedFormula(Is97(), std::span(own).first(shared.TokenLength), col, row);
      StoreFormulaCell(col, row, xf, own, shared.TokenLength);
      return;
    }
    char text[128];
    std::snprintf(text, sizeof text, "Fixup error in shared formula at C=%d,R=%d (%s)", col, row,
                  ssruntime::ColRowToRefStrAbs(col, row, true, true).c_str());
    throw ESpreadsheetXls(text);
  }
  // The token gives row, then column, while the call takes column first. When no table claims the
  // cell, the code below handles the tokens like those of another formula.
  if (tokenLength >= 5 && tokens[0] == kPtgTbl &&
      StoreDataTableCell(col, row, xf, Word(&tokens[3]), Word(&tokens[1])))
    return;
  if (reference) {
    // An ARRAY record right after the formula makes this cell the anchor. The record stays in
    // FPendingArray so that the following cells of its area can be recognised.
    if (FStream->PeekRecordId() == kRecIdARRAY) {
      ReadNextRecord(kRecIdARRAY, FPendingArray);
      StoreArrayFormula(col, row, xf);
      return;
    }
    // A cell inside the pending area is a child of the array: for rows 1 to 3 in column 2, the
    // cell at row 2, column 2 is one. It stores the anchor's place and its own result, no tokens.
    // At least 6 bytes are needed to read the area.
    if (FPendingArray.size() >= 6 && row >= Word(&FPendingArray[0]) &&
        row <= Word(&FPendingArray[2]) && col >= FPendingArray[4] && col <= FPendingArray[5]) {
      sscore::TXLSFormulaHelper& helper = CurrentSheet().Cells().FormulaHelper();
      helper.Clear();
      helper.Col = col;
      helper.Row = row;
      helper.XF = xf;
      helper.FormulaType = sscore::xcftArrayChild97;
      helper.AnchorCol = FPendingArray[4];
      helper.AnchorRow = Word(&FPendingArray[0]);
      SetFormulaResult(helper);
      StoreHelper(helper);
      return;
    }
    FPendingArray.clear();
  }
  // Passes the data up to the record's end, not just the tokens, because array constants follow
  // them.
  StoreFormulaCell(
      col, row, xf,
      std::span<const std::uint8_t>(&FBuffer[kFormulaTokens], FHeader.Length - kFormulaTokens),
      tokenLength);
}

// BIFF3/4 FORMULA: row, column, XF, result, flags, then the u16 token length at 16 (no
// 4-byte field before it) and the tokens. Their cell, text, function, operator and jump tokens
// are those of BIFF5 and carry over; a formula with tokens whose older layouts differ (names,
// arrays, memory areas, references to other cells' formulas) keeps its value alone.
void TXLSReadBIFF::RecFORMULA34() {
  constexpr std::size_t kTokens34 = 18;
  const int row = U16(0);
  const int col = U16(2);
  const int xf = CellXF(4);
  Need(kTokens34);
  const std::size_t tokenLength = U16(16);
  Need(kTokens34 + tokenLength);
  const std::span<const std::uint8_t> tokens(&FBuffer[kTokens34], tokenLength);
  // Walks the tokens one by one and stops at the first that is not known to have the BIFF5 layout.
  // A formula without tokens is not plain either.
  bool plain = tokenLength > 0;
  for (std::size_t pos = 0; plain && pos < tokens.size();) {
    // The value and array classes of an operand are folded onto its reference class, so that the
    // list below needs one id for each: 0x44 is tested as 0x24.
    const std::uint8_t id = ssruntime::PtgToRefClassId(tokens[pos]);
    const bool sameLayout = (id >= 0x03 && id <= 0x17) || id == 0x19 || id == 0x1C || id == 0x1D ||
                            id == 0x1E || id == 0x1F || id == 0x21 || id == 0x22 || id == 0x24 ||
                            id == 0x25 || id == 0x2A || id == 0x2B;
    const std::size_t size =
        sameLayout ? ssruntime::Biff5TokenSize(&tokens[pos], tokens.size() - pos) : 0;
    // Size 0 stands for a token that is not accepted or has no valid size. It must end the loop,
    // since pos would no longer advance.
    plain = size > 0;
    pos += size;
  }
  if (!plain) {
    StoreOldFormulaValue(col, row, xf, 6);
    return;
  }
  // StoreFormulaCell can take over because the result stands at 6 here as in later versions, and
  // that is where it reads it.
  StoreFormulaCell(col, row, xf, tokens, tokenLength);
}

void TXLSReadBIFF::ReadSharedFormula(std::uint16_t id) {
  std::vector<std::uint8_t> data;
  ReadNextRecord(id, data);
  AddSharedFormula(data);
}

void TXLSReadBIFF::AddSharedFormula(std::span<const std::uint8_t> data) {
  if (data.size() < 10) throw ESpreadsheetXls("SHRFMLA record is shorter than 10 bytes");
  // The token length is at 8 and the tokens start at 10, so a length of 7 needs a record of at
  // least 17 bytes.
  const std::size_t length = Word(&data[8]);
  if (10 + length > data.size())
    throw ESpreadsheetXls("SHRFMLA tokens run past the record (" + std::to_string(length) +
                          " bytes)");
  // Array constants of the tokens follow them in the record.
  const std::span<const std::uint8_t> tokens = std::span(data).subspan(10);
  // Older tokens can't be checked as BIFF8 yet. StoreFormulaCell checks them after converting them
  // for each cell.
  if (Is97())
    CheckFormulaTokens(
        "SHRFMLA of " + ssruntime::AreaToRefStr(data[4], Word(&data[0]), data[5], Word(&data[2])),
        tokens, length);
  // The entry is added after the checks, so a refused record leaves no half-filled formula to be
  // matched later.
  TSharedFormula& shared = FSharedFormulas.emplace_back();
  shared.Row1 = Word(&data[0]);
  shared.Row2 = Word(&data[2]);
  shared.Col1 = data[4];
  shared.Col2 = data[5];
  shared.Tokens.assign(tokens.begin(), tokens.end());
  shared.TokenLength = length;
}

void TXLSReadBIFF::CheckFormulaTokens(const std::string& holder, std::span<const std::uint8_t> data,
                                      std::size_t tokenLength) const {
  try {
    // The check gets the number of defined names as it stands at this moment, so names have to be
    // read before formulas that use them.
    ssruntime::CheckFmla97(data, tokenLength,
                           static_cast<std::size_t>(FManager.GetWorkbook().DefinedNames().Count()));
  } catch (const ssruntime::ESpreadsheet& error) {
    throw ESpreadsheetXls(holder + ": " + error.what());
  }
}

void TXLSReadBIFF::StoreArrayFormula(int col, int row, int xf) {
  const std::vector<std::uint8_t>& array = FPendingArray;
  if (array.size() < 14) throw ESpreadsheetXls("ARRAY record is shorter than 14 bytes");
  const std::size_t length = Word(&array[12]);
  // The tokens start at 14 behind the area, the flags and their length at 12. A length of 9 needs
  // at least 23 bytes.
  if (14 + length > array.size())
    throw ESpreadsheetXls("ARRAY tokens run past the record (" + std::to_string(length) +
                          " bytes)");
  std::span<const std::uint8_t> tokens(&array[14], array.size() - 14);
  // tokens is pointed at this buffer after a conversion, so it must live until the helper has been
  // filled.
  std::vector<std::uint8_t> converted;
  // TokensForModel overwrites tokenLength with the BIFF8 length. The original stays in length for
  // a formula that is kept in its BIFF5 form.
  std::size_t tokenLength = length;
  if (!TokensForModel(tokens, tokenLength, converted)) {
    if (FVersion == ssruntime::xvExcel50)
      KeepBiff5Formula(col, row, xf, tokens, length, array);
    else
      StoreOldFormulaValue(col, row, xf, 6);
    // The model has no array anchor here, so later cells of the area must not be stored as its
    // children.
    FPendingArray.clear();
    return;
  }
  if (!Is97()) tokens = converted;
  CheckFormulaTokens(
      "ARRAY of " + ssruntime::AreaToRefStr(array[4], Word(&array[0]), array[5], Word(&array[2])),
      tokens, tokenLength);
  sscore::TXLSFormulaHelper& helper = CurrentSheet().Cells().FormulaHelper();
  helper.Clear();
  helper.Col = col;
  helper.Row = row;
  helper.XF = xf;
  helper.FormulaType = sscore::xcftArray;
  // The helper takes column, row, column, row, whereas the record has both rows before both
  // columns.
  helper.SetRefArea(array[4], Word(&array[0]), array[5], Word(&array[2]));
  // Bytes behind the tokens are the array constants and are handed over with them.
  if (tokens.size() > tokenLength)
    helper.SetPtgsWithArray(tokens.data(), static_cast<int>(tokenLength),
                            static_cast<int>(tokens.size() - tokenLength));
  else
    helper.SetPtgs(tokens.data(), static_cast<int>(tokenLength));
  SetFormulaResult(helper);
  StoreHelper(helper);
}

bool TXLSReadBIFF::StoreDataTableCell(int col, int row, int xf, int anchorCol, int anchorRow) {
  sscore::TXLSFormulaHelper& helper = CurrentSheet().Cells().FormulaHelper();
  if (FStream->PeekRecordId() == kRecIdTABLE) {
    std::vector<std::uint8_t> table;
    ReadNextRecord(kRecIdTABLE, table);
    if (table.size() < kTableSize)
      throw ESpreadsheetXls("TABLE record is shorter than 16 bytes (" +
                            std::to_string(table.size()) + ")");
    // The range is remembered with this cell as anchor, so that the table's other cells, which
    // come later with just a reference, can be matched to it.
    FDataTables.push_back({.Row1 = Word(&table[0]),
                           .Row2 = Word(&table[2]),
                           .Col1 = table[4],
                           .Col2 = table[5],
                           .AnchorCol = col,
                           .AnchorRow = row});
    const std::uint8_t flags = table[6];
    helper.Clear();
    helper.Col = col;
    helper.Row = row;
    helper.XF = xf;
    helper.FormulaType = sscore::xcftDataTable;
    helper.SetRefArea(table[4], Word(&table[0]), table[5], Word(&table[2]));
    // The options use other bits than the record, so each flag is translated: 0x14 (first input
    // deleted, row input) becomes 1 + 8 = 9.
    helper.DataTableOptions =
        static_cast<std::uint8_t>(((flags & kTableDeleted1) != 0 ? kOptionDeleted1 : 0) |
                                  ((flags & kTableDeleted2) != 0 ? kOptionDeleted2 : 0) |
                                  ((flags & kTableTwoInputs) != 0 ? kOptionTwoInputs : 0) |
                                  ((flags & kTableRowInput) != 0 ? kOptionRowInput : 0));
    // The first input cell; the second only for a table of two inputs.
    helper.SetR1(Word(&table[10]), Word(&table[8]));
    // The record has row before column for each input cell, at 12 and 14 for the second, while the
    // helper takes the column first.
    if ((flags & kTableTwoInputs) != 0) helper.SetR2(Word(&table[14]), Word(&table[12]));
    SetFormulaResult(helper);
    StoreHelper(helper);
    return true;
  }
  // Both tests are needed: the tokens must name the table's anchor and the cell must lie in its
  // range. A cell that fails either is left to the caller.
  for (const TDataTable& table : FDataTables) {
    if (table.AnchorCol != anchorCol || table.AnchorRow != anchorRow || row < table.Row1 ||
        row > table.Row2 || col < table.Col1 || col > table.Col2)
      continue;
    helper.Clear();
    helper.Col = col;
    helper.Row = row;
    helper.XF = xf;
    helper.FormulaType = sscore::xcftDataTableChild;
    helper.AnchorCol = anchorCol;
    helper.AnchorRow = anchorRow;
    SetFormulaResult(helper);
    StoreHelper(helper);
    return true;
  }
  return false;
}

// Within a worksheet a shared formula is the one kind whose content is still used; the other kinds
// are dropped.
void TXLSReadBIFF::RecStrayFormulaPart() {
  // Outside a worksheet nothing is written anew around it: it stays where it was read.
  if (!InWorksheet()) return;
  FKeepRaw = false;
  // A shared formula read out of its place still serves the cells that refer to it.
  if (FHeader.RecID == kRecIdSHRFMLA || FHeader.RecID == kRecIdSHRFMLA_BIFF5)
    AddSharedFormula(Data());
}

void TXLSReadBIFF::StoreFormulaCell(int col, int row, int xf, std::span<const std::uint8_t> tokens,
                                    std::size_t tokenLength) {
  if (tokenLength == 0) return;
  std::vector<std::uint8_t> converted;
  // A formula that can't be converted keeps its result as the cell's value. For BIFF5 the formula
  // is also kept beside the sheet; BIFF3 and BIFF4 keep the value alone.
  if (!TokensForModel(tokens, tokenLength, converted)) {
    if (FVersion == ssruntime::xvExcel50)
      KeepBiff5Formula(col, row, xf, tokens, tokenLength);
    else
      StoreOldFormulaValue(col, row, xf, 6);
    return;
  }
  // converted is filled for older versions and stays empty for BIFF8, whose tokens are used as
  // read.
  if (!Is97()) tokens = converted;
  CheckFormulaTokens("FORMULA of " + ssruntime::ColRowToRefStr(col, row), tokens, tokenLength);
  sscore::TXLSFormulaHelper& helper = CurrentSheet().Cells().FormulaHelper();
  // The cell store has one helper that is used again for each formula; without Clear, parts of the
  // previous cell would stay in this one.
  helper.Clear();
  helper.Col = col;
  helper.Row = row;
  helper.XF = xf;
  if (tokens.size() > tokenLength)
    helper.SetPtgsWithArray(tokens.data(), static_cast<int>(tokenLength),
                            static_cast<int>(tokens.size() - tokenLength));
  else
    helper.SetPtgs(tokens.data(), static_cast<int>(tokenLength));
  SetFormulaResult(helper);
  StoreHelper(helper);
}

// BIFF5 tokens become BIFF8 ones; false when they do not carry over (the cell then keeps its
// value alone).
// Array constants after the tokens take their BIFF8 form too; tokenLength becomes the length of
// the BIFF8 tokens before them.
bool TXLSReadBIFF::TokensForModel(std::span<const std::uint8_t> tokens, std::size_t& tokenLength,
                                  std::vector<std::uint8_t>& converted) {
  // BIFF8 tokens need no change: converted and tokenLength stay untouched, and callers go on with
  // the original tokens.
  if (Is97()) return true;
  if (tokenLength > tokens.size()) return false;
  const std::size_t biff5Length = tokenLength;
  // BIFF5 tokens name sheets by first and last index, BIFF8 ones by an entry in the document's
  // table of sheet ranges. The callback finds that entry or adds it, so a conversion can extend
  // the table.
  if (!ssruntime::Biff5TokensToBiff8(
          tokens.first(biff5Length),
          [this](int first, int last) {
            return FDocument.ExternNames().FindOrAddInternalXti(first, last,
                                                                FDocument.Sheets().Count());
          },
          converted))
    return false;
  // Taken before the constants are appended to the same buffer; afterwards the size would count
  // them as tokens.
  tokenLength = converted.size();
  return ssruntime::Biff5ArrayConstantsToBiff8(
      tokens.subspan(biff5Length),
      [this](std::string_view bytes) {
        return Text8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      },
      converted);
}

// The cached result of the current FORMULA record (bytes 6-13), with a STRING record after it
// for a text. A text result without STRING record keeps its formula with an empty text.
void TXLSReadBIFF::SetFormulaResult(sscore::TXLSFormulaHelper& helper) {
  Need(14);
  const std::uint8_t* result = &FBuffer[6];
  // The same test as in StoreOldFormulaValue: 0xFFFF in the last two bytes and a known kind mark a
  // result that is not a number.
  if (Word(result + 6) != 0xFFFF || result[0] > kResultEmpty) {
    helper.SetNumResult(F64(6));
    return;
  }
  std::string text;
  switch (result[0]) {
    case kResultBoolean:
      helper.SetBoolResult(result[2] != 0);
      return;
    case kResultError:
      helper.SetErrorResult(ssruntime::ErrorCodeToCellError(result[2]));
      return;
    case kResultEmpty:
      helper.SetStrResult("");
      return;
    default: {
      const std::uint16_t next = FStream->PeekRecordId();
      // RecFORMULA has already taken the SHRFMLA record of a cell that refers to a shared formula.
      // One found here belongs to a formula that does not, and stands where the result's STRING
      // record is expected.
      if (next == kRecIdSHRFMLA || next == kRecIdSHRFMLA_BIFF5)
        throw ESpreadsheetXls("Unxepected SHRFMLA");
      FollowingString(text);
      helper.SetStrResult(text);
      return;
    }
  }
}

// helper is the cell store's own, which is why StoreFormula needs no arguments. When reading
// directly, the event gets just the result, with a number as the default kind, and the formula is
// not stored.
void TXLSReadBIFF::StoreHelper(sscore::TXLSFormulaHelper& helper) {
  if (sscore::TXLSEventCell* cell = EventCell(helper.Col, helper.Row)) {
    switch (helper.ResultKind()) {
      case sscore::xctStringFormula:
        cell->SetAsString(helper.GetStrResult());
        break;
      case sscore::xctBooleanFormula:
        cell->SetAsBoolean(helper.GetBoolResult());
        break;
      case sscore::xctErrorFormula:
        cell->SetAsError(static_cast<ssruntime::TXc12CellError>(helper.GetErrorResult()));
        break;
      default:
        cell->SetAsFloat(helper.GetNumResult());
        break;
    }
    FManager.DoReadCell();
    return;
  }
  CurrentSheet().Cells().StoreFormula();
}

// --- Rows, columns, used area ------------------------------------------------------------------

void TXLSReadBIFF::RecROW() {
  FKeepRaw = false;
  Need(16);
  const int row = U16(0);
  const std::uint16_t flags = U16(12);
  int xf = 0;
  // The row's format counts when bit 0x80 is set. The XF index is the low 12 bits: 0x100F gives
  // file XF 15, model XF 16. Otherwise the row takes the default 0.
  if ((flags & 0x0080) != 0) xf = ModelXF(U16(14) & 0x0FFF);
  std::uint8_t* attrs = CurrentSheet().Cells().InitRowAttrs(row, xf);
  // The model packs the row flags in another order than the file, and the outline level goes into
  // a byte of its own. Flags of 0x61 give options 2 + 1 = 3 and level 1.
  std::uint8_t options = 0;
  if ((flags & 0x10) != 0) options |= 4;
  if ((flags & 0x20) != 0) options |= 1;
  if ((flags & 0x40) != 0) options |= 2;
  attrs[0] = options;
  attrs[3] = static_cast<std::uint8_t>(flags & 7);
  // The height is stored low byte first: 300 (0x012C) becomes 0x2C and 0x01.
  const std::uint16_t height = U16(6);
  attrs[4] = static_cast<std::uint8_t>(height & 0xFF);
  attrs[5] = static_cast<std::uint8_t>(height >> 8);
}

void TXLSReadBIFF::RecCOLINFO() {
  FKeepRaw = false;
  Need(10);
  sscore::TXc12DataStyleSheet& styles = FManager.GetStyleSheet();
  const int xf = CellXF(6);
  sscore::TXc12XF& format = *styles.XFs().GetItems(static_cast<std::size_t>(xf));
  styles.XFEditor().UseXF(format);
  // The column refers to the shared format by pointer, so that entry must stay in place as long as
  // the column exists.
  sscore::TXc12Column& column = CurrentSheet().Columns.Add(&format);
  column.Col1 = U16(0);
  column.Col2 = U16(2);
  column.Width = U16(4) / 255.0;
  // The outline level is in bits 8 to 10, and flag 0x02 moves to option 0x04. Flags of 0x0203 give
  // level 2 and options 0x05.
  const std::uint16_t flags = U16(8);
  column.OutlineLevel = (flags >> 8) & 7;
  column.Options = static_cast<std::uint8_t>(((flags & 0x01) != 0 ? 0x01 : 0) |
                                             ((flags & 0x02) != 0 ? 0x04 : 0) |
                                             ((flags & 0x10) != 0 ? 0x10 : 0));
}

void TXLSReadBIFF::RecDIMENSIONS() {
  FKeepRaw = false;
  if (FVersion < ssruntime::xvExcel50) return;
  if (FVersion == ssruntime::xvExcel50) {
    Need(10);
    // The BIFF5 layout (u16 rows) becomes the BIFF8 one (u32 rows).
    std::uint8_t wide[14] = {};
    // Each u16 row goes into the low half of a u32, whose high half stays 0 from the
    // initialisation. The two u16 columns move together from 4 to 8.
    std::memcpy(wide, &FBuffer[0], 2);
    std::memcpy(wide + 4, &FBuffer[2], 2);
    std::memcpy(wide + 8, &FBuffer[4], 4);
    // The converted record is longer than the one read, so the buffer may have to grow. The
    // header's length must follow, or the checks below and the stored record would still use the
    // old size.
    if (FBuffer.size() < 14) FBuffer.resize(14);
    std::memcpy(FBuffer.data(), wide, 14);
    FHeader.Length = 14;
  }
  Need(14);
  // The file gives the first row and column past the used area and the model the last ones inside:
  // a row end of 10 becomes 9, and an empty area's 0 becomes -1.
  const std::uint32_t rowEnd = U32(4);
  const std::uint16_t colEnd = U16(10);
  ssruntime::TXLSCellArea area;
  area.Row1 = static_cast<int>(U32(0));
  // Past-the-end row as read; a damaged value near 2^31 must not overflow the subtraction.
  area.Row2 = static_cast<int>(static_cast<std::int64_t>(rowEnd) - 1);
  area.Col1 = U16(8);
  area.Col2 = static_cast<int>(colEnd) - 1;
  CurrentSheet().Cells().SetDimension(area);
  Store();
  // Store has already put the record into the list, so keeping it raw as well would write it
  // twice.
  FKeepRaw = false;
  // The columns and cells follow DIMENSIONS, so that records kept as read after the cells
  // (conditional formats, validations, hyperlinks) stay after them when written.
  Place(kPlaceColumns);
  Place(kPlaceCells);
}

}  // namespace ssxls
