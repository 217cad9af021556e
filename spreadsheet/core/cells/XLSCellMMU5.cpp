// The cell store: writes, lookups, decoders, the walk and the used area.
#include "spreadsheet/core/cells/XLSCellMMU5.h"

#include "spreadsheet/core/cells/XLSCellMMU_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace sscore {

using ssruntime::kXc12MaxCol;
using ssruntime::kXc12MaxRow;

namespace {

constexpr int kMinInt32Code = -2'147'483'646;  // the lowest value codes 4, 5 and 6 take
constexpr int kMaxInt32Code = 2'147'483'647;

template <typename T>
void PutLE(std::uint8_t* out, T value) {
  // Entry payloads can start at any byte, so memcpy stands in for a pointer cast, which would
  // break the alignment rules. The bytes go out in the machine's own order, so the little-endian
  // layout relies on a little-endian machine.
  std::memcpy(out, &value, sizeof value);
}
template <typename T>
T GetLE(const std::uint8_t* in) {
  T value;
  std::memcpy(&value, in, sizeof value);
  return value;
}

// The payload size follows from the static type of value, so callers cast to the exact width
// first: an int16_t gives Size 2, a double gives Size 8.
TXLSEncodedFloat Encoded(std::uint8_t code, auto value) {
  TXLSEncodedFloat result;
  result.Code = code;
  result.Size = sizeof value;
  PutLE(result.Bytes, value);
  return result;
}

}  // namespace

// --- Number encoding ------------------------------------------------------------------------

TXLSEncodedFloat TXLSCellMMU::EncodeFloat(double value) {
  const TXLSEncodedFloat asDouble = Encoded(kCellDouble, value);
  // Beyond 2^62 (and NaN, infinities) nothing fits a compact code; below it the integer
  // conversions are exact truncations, cheaper than the library's trunc and floor.
  if (!(std::fabs(value) < 0x1p62)) return asDouble;
  // The cast truncates toward zero: 12.34 gives 12, and -0.5 gives 0, which the next test then
  // keeps as a double.
  const auto whole = static_cast<std::int64_t>(value);
  // Zero, the tiny positives and (-1, 0) keep every bit as a double (also the sign of -0).
  if (whole == 0 && value < 1e-8) return asDouble;
  // Whole numbers take the narrowest code that holds them: 5 takes one byte, 300 takes two, 70000
  // takes four.
  if (static_cast<double>(whole) == value) {
    if (whole >= -128 && whole <= 127) return Encoded(kCellInt8, static_cast<std::int8_t>(whole));
    if (whole >= -32768 && whole <= 32767)
      return Encoded(kCellInt16, static_cast<std::int16_t>(whole));
    // An integer such as -2147483648 lies below kMinInt32Code and stays a double, though four
    // bytes could hold it.
    if (whole >= kMinInt32Code && whole <= kMaxInt32Code)
      return Encoded(kCellInt32, static_cast<std::int32_t>(whole));
    return asDouble;
  }
  // This also bounds the product below to about 2.1e13, so its conversion to int64 cannot
  // overflow.
  if (value < kMinInt32Code || value > kMaxInt32Code) return asDouble;
  // Two or four decimals, kept only when the division the decoder does gives the same double.
  // The product may be a unit off in its last place; the check below catches any miss.
  const double scaled = value * 10000.0;
  // Adding half with the sign of the value rounds to nearest. 12.34 gives 123400, which ends as
  // 1234 hundredths; 1.2345 gives 12345 and stays in ten-thousandths; 1/3 gives 3333, fails the
  // division check and is kept as a double.
  const auto tenThousandths = static_cast<std::int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
  if (tenThousandths % 100 == 0) {
    const std::int64_t hundredths = tenThousandths / 100;
    if (hundredths >= kMinInt32Code && hundredths <= kMaxInt32Code &&
        static_cast<double>(hundredths) / 100.0 == value)
      return Encoded(kCellHundredths, static_cast<std::int32_t>(hundredths));
    // Trying ten-thousandths here would gain nothing: the quotient is the same number and the
    // integer is a hundred times larger. 2.000001 ends here, since 200 / 100.0 is not equal to it.
    return asDouble;
  }
  // The range allows values up to 214748.3647 in size; larger ones with four decimals need the
  // double.
  if (tenThousandths >= -kMaxInt32Code && tenThousandths <= kMaxInt32Code &&
      static_cast<double>(tenThousandths) / 10000.0 == value)
    return Encoded(kCellTenThousandths, static_cast<std::int32_t>(tenThousandths));
  return asDouble;
}

// The divisions must stay the very ones EncodeFloat checks against; multiplying by 0.01 instead
// could give a neighbouring double. EncodeFloat does not choose the single code itself, but
// entries holding it are decoded here. A code that is no number code gives 0.
double TXLSCellMMU::DecodeFloat(std::uint8_t code, const std::uint8_t* payload) {
  switch (code) {
    case kCellInt8:
      return GetLE<std::int8_t>(payload);
    case kCellInt16:
      return GetLE<std::int16_t>(payload);
    case kCellInt32:
      return GetLE<std::int32_t>(payload);
    case kCellHundredths:
      return GetLE<std::int32_t>(payload) / 100.0;
    case kCellTenThousandths:
      return GetLE<std::int32_t>(payload) / 10000.0;
    case kCellSingle:
      return GetLE<float>(payload);
    case kCellDouble:
      return GetLE<double>(payload);
    default:
      return 0;
  }
}

// --- Lifecycle ------------------------------------------------------------------------------

TXLSCellMMU::TXLSCellMMU(int sheetIndex, TXc12DataStyleSheet& styles, TXc12DataSST& sst)
    : FSheetIndex(sheetIndex),
      FStyles(styles),
      FSST(sst),
      FBlockManager(std::make_unique<TXLSMMUBlockManager>()),
      FFormula(std::make_unique<TXLSFormulaHelper>()) {
  MMUSetRowAttrsTemplate(TXLSMMURowAttrs{});
  Clear();
}

TXLSCellMMU::~TXLSCellMMU() = default;

// Drops the cells without giving back their uses of shared strings and XFs; ReleaseUsesAndClear
// does that first. What RowsMovedOut recorded is left as it is.
void TXLSCellMMU::Clear() {
  FBlockManager->SetBlock(nullptr);  // before the blocks go: it reads the block it leaves
  FBlocks.clear();
  FDimension = {};
  FHasFormulas = false;
  FCurrentCol = -1;
  FCurrentRow = -1;
  FEndRow = -1;
  FCurrentRowAttrs = nullptr;
  FCurrentItem = {};
  // Leaves one block in place and current, so the block manager has a block to work on right after
  // a clear.
  SelectRowBlock(0);
}

void TXLSCellMMU::SwapCells(TXLSCellMMU& other) {
  // Before the blocks change hands: a manager reads the block it leaves.
  FBlockManager->SetBlock(nullptr);
  // Both managers must let go, since after the swap each one's old block belongs to the other
  // store.
  other.FBlockManager->SetBlock(nullptr);
  std::swap(FBlocks, other.FBlocks);
  std::swap(FDimension, other.FDimension);
  std::swap(FHasFormulas, other.FHasFormulas);
  // The cursors point into blocks that have just changed owner, so both are reset. The table
  // references and the record of moved-out rows are not swapped, so the string and XF indexes in
  // the blocks keep their meaning only when both stores use the same tables.
  for (TXLSCellMMU* store : {this, &other}) {
    store->FCurrentCol = -1;
    store->FCurrentRow = -1;
    store->FEndRow = -1;
    store->FCurrentRowAttrs = nullptr;
    store->FCurrentItem = {};
    store->SelectRowBlock(0);
  }
}

// The walk has to finish before Clear, because the indexes to give back are read from the blocks
// themselves.
void TXLSCellMMU::ReleaseUsesAndClear() {
  SetIterateRow(-1);
  while (IterateNextRow()) {
    // The row's own XF is the u16 after the first byte of its attribute record, where InitRowAttrs
    // puts it.
    CellStoreReleaseXF(FStyles, MMUGetU16(FCurrentRowAttrs + 1));
    while (IterateNextCol()) {
      // Formula cells give -1 here, as their text results are not entries of the shared table.
      const int index = GetSSTIndex(FCurrentItem);
      if (index >= 0) CellStoreRelease(FSST, index);
      CellStoreReleaseXF(FStyles, GetXF(FCurrentItem));
    }
  }
  Clear();
}

void TXLSCellMMU::RaiseOutsideSheet(int col, int row) {
  throw ESpreadsheetCore("cell at column " + std::to_string(col) + ", row " + std::to_string(row) +
                         " lies outside the sheet (columns 0 to 16383, rows 0 to 1048575)");
}

void TXLSCellMMU::AddBlocks(int count) {
  for (int added = 0; added < count; ++added) FBlocks.push_back(std::make_unique<TXLSMMUBlock>());
}

// Blocks are indexed by row, so reaching a far row also adds the blocks before it. The vector owns
// them through pointers, so its growth does not move a block the manager is holding. The row must
// not be negative.
bool TXLSCellMMU::SelectRowBlock(int row) {
  const int block = row / kMMURowsPerBlock;
  if (static_cast<int>(FBlocks.size()) < block + 1)
    AddBlocks(block + 1 - static_cast<int>(FBlocks.size()));
  TXLSMMUBlock* current = FBlocks[static_cast<std::size_t>(block)].get();
  if (FBlockManager->Block() != current) FBlockManager->SetBlock(current);
  // A negative offset marks a slot that has no vector.
  return current->Offsets[static_cast<std::size_t>(row % kMMURowsPerBlock)] < 0;
}

std::int64_t TXLSCellMMU::UsedBytes() const {
  std::int64_t total = 0;
  for (const auto& block : FBlocks) total += block->Used;
  return total;
}

std::int64_t TXLSCellMMU::CapacityBytes() const {
  std::int64_t total = 0;
  for (const auto& block : FBlocks) total += block->Capacity;
  return total;
}

// --- Stores for fresh cells -----------------------------------------------------------------

void TXLSCellMMU::UseXF(int xf) {
  CellStoreUseXF(FStyles, xf);
}

std::uint8_t* TXLSCellMMU::AddFixed(int col, int row, std::uint8_t code, int xf) {
  CheckPosition(col, row);
  UseXF(xf);  // first: an XF that does not exist is refused before anything changes
  // The first cell of a row brings the row into being with XF 0 in its attributes, and that use is
  // counted here so that InitRowAttrs or ReleaseUsesAndClear can give it back later.
  if (SelectRowBlock(row)) CellStoreUseDefaultXF(FStyles);
  // XF 0 is left out of the entry to save two bytes, except in a blank, which has no other
  // content.
  const bool withXF = xf != 0 || code == kCellBlank;
  // An int8 with XF 5 gets type 0x42 and with XF 0 it gets 0x02; a blank is 0x41 either way.
  const auto type = static_cast<std::uint8_t>(code | (withXF ? kCellXFFlag : 0));
  std::uint8_t* data = FBlockManager->AddEntry(row % kMMURowsPerBlock, col, type);
  if (!withXF) return data;
  MMUPutU16(data, static_cast<std::uint16_t>(xf));
  return data + 2;
}

void TXLSCellMMU::SetBlank(int col, int row, int xf) {
  AddFixed(col, row, kCellBlank, xf);
}

void TXLSCellMMU::SetBoolean(int col, int row, bool value, int xf) {
  *AddFixed(col, row, kCellBoolean, xf) = value ? 1 : 0;
}

void TXLSCellMMU::SetError(int col, int row, int error, int xf) {
  *AddFixed(col, row, kCellError, xf) = static_cast<std::uint8_t>(error);
}

void TXLSCellMMU::StoreFloat(int col, int row, double value, int xf) {
  const TXLSEncodedFloat encoded = EncodeFloat(value);
  // The code goes straight into the type byte, so one outside the number codes would make the
  // entry read back as another kind of cell.
  if (encoded.Code < kCellInt8 || encoded.Code > kCellDouble)
    throw ESpreadsheetCore("Invalid XLate");
  std::memcpy(AddFixed(col, row, encoded.Code, xf), encoded.Bytes, encoded.Size);
}

void TXLSCellMMU::StoreString(int col, int row, std::string_view text, int xf,
                              std::optional<std::uint64_t> prefetched) {
  // Checked before the text goes into the shared table, so a refused position leaves no entry
  // behind there.
  CheckPosition(col, row);
  StoreStringIndex(col, row, CellStoreAddString(FSST, text, prefetched), xf);
}

// Index 65535 still fits the u16 form and 65536 takes the int32 form. The XF use is taken on the
// way through AddFixed, but the string's use is the caller's business.
void TXLSCellMMU::WriteStringEntry(int col, int row, int index, int xf) {
  if (index > 0xFFFF)
    PutLE(AddFixed(col, row, kCellStringInt32, xf), static_cast<std::int32_t>(index));
  else
    PutLE(AddFixed(col, row, kCellStringU16, xf), static_cast<std::uint16_t>(index));
}

void TXLSCellMMU::StoreStringIndex(int col, int row, int index, int xf) {
  CheckPosition(col, row);
  CellStoreAddRef(FSST, index);  // refuses a freed or missing entry before anything is written
  // AddFixed refuses an XF that does not exist, and the string use just taken must then be given
  // back.
  try {
    WriteStringEntry(col, row, index, xf);
  } catch (...) {
    CellStoreRelease(FSST, index);
    throw;
  }
}

std::uint8_t* TXLSCellMMU::InitRowAttrs(int row, int xf) {
  CheckPosition(0, row);
  // The new use is taken before the old one is released, so setting a row to the XF it already has
  // never drops that XF's last use in between.
  UseXF(xf);
  if (!SelectRowBlock(row)) {
    const std::uint8_t* old = FBlockManager->GetRowAttrs(row % kMMURowsPerBlock);
    CellStoreReleaseXF(FStyles, MMUGetU16(old + 1));
  }
  std::uint8_t* attrs = FBlockManager->EditRowAttrs(row % kMMURowsPerBlock);
  // The whole record is replaced, so attributes set earlier on this row are lost; callers set
  // theirs afterwards through the returned pointer.
  std::memcpy(attrs, MMURowAttrsTemplate(), kMMURowAttrsSize);
  MMUPutU16(attrs + 1, static_cast<std::uint16_t>(xf));
  return attrs;
}

// --- Writes over existing cells -------------------------------------------------------------

TXLSCellMMU::TOldUses TXLSCellMMU::OldUses(const TXLSCellItem& item) {
  // The uses are copied out by value because item.Data points into the block that the coming write
  // changes.
  if (item.Data == nullptr) return {};
  return {GetSSTIndex(item), GetXF(item)};
}

// The new entry is written first (it refuses an XF that does not exist before anything
// changes); then the old cell's string and XF give back their uses. A non-zero XF stays.
void TXLSCellMMU::ReleaseOldUses(const TOldUses& old) {
  if (old.SSTIndex >= 0) CellStoreRelease(FSST, old.SSTIndex);
  if (old.XF != 0) CellStoreReleaseXF(FStyles, old.XF);
}

void TXLSCellMMU::SetFloat(int col, int row, int xf, double value) {
  CheckPosition(col, row);
  TXLSCellItem item;
  FindCell(col, row, item);
  // A formula cell keeps its formula, and the number becomes its cached result.
  if (item.Data != nullptr && (item.Type & kMMUVarEntryFlag) != 0) {
    SetFormulaNumResult(item, col, value, row);
    return;
  }
  const TOldUses old = OldUses(item);
  // A format already on the cell wins over the argument: a cell with XF 7 written with xf 3 keeps
  // 7. StoreFloat takes a second use of 7 and ReleaseOldUses gives one back, so the count ends
  // where it began.
  StoreFloat(col, row, value, old.XF != 0 ? old.XF : xf);
  ReleaseOldUses(old);
}

void TXLSCellMMU::SetBlankCell(int col, int row, int xf) {
  CheckPosition(col, row);
  TXLSCellItem item;
  FindCell(col, row, item);
  // There is no formula test as in SetFloat and SetString: a formula is replaced by the blank.
  const TOldUses old = OldUses(item);
  SetBlank(col, row, old.XF != 0 ? old.XF : xf);
  ReleaseOldUses(old);
}

void TXLSCellMMU::SetString(int col, int row, int xf, std::string_view text,
                            std::optional<std::uint64_t> prefetched) {
  CheckPosition(col, row);
  TXLSCellItem item;
  FindCell(col, row, item);
  if (item.Data != nullptr && (item.Type & kMMUVarEntryFlag) != 0) {
    // A formula's text result is kept as the shared strings are, in the file's form.
    SetFormulaStrResult(item, col, CellStoreStoredText(FSST, text), row);
    return;
  }
  const int oldIndex = GetSSTIndex(item);
  if (oldIndex >= 0) {
    // Add the new text before giving the old one back: an entry whose last use goes away is
    // freed, and the same text must find its entry still there.
    const int index = CellStoreAddString(FSST, text, prefetched);
    CellStoreAddRef(FSST, index);
    CellStoreRelease(FSST, oldIndex);
    const std::uint8_t code = item.Type & kCellCodeMask;
    // When old and new index need the same width, the entry's length stays and the index is
    // overwritten in place. Going from 10 to 20 rewrites two bytes; going from 10 to 70000 does
    // not fit and falls through.
    if ((index > 0xFFFF) == (code == kCellStringInt32)) {
      std::uint8_t* payload = item.Data + ((item.Type & kCellXFFlag) != 0 ? 2 : 0);
      if (code == kCellStringInt32)
        PutLE(payload, static_cast<std::int32_t>(index));
      else
        PutLE(payload, static_cast<std::uint16_t>(index));
      return;
    }
    // The index needs the other width: the entry is written again with its XF.
    const int oldXF = GetXF(item);
    // The rewrite takes another use of the same XF, so one is given back afterwards. The string
    // uses are already settled above.
    WriteStringEntry(col, row, index, oldXF);
    CellStoreReleaseXF(FStyles, oldXF);
    return;
  }
  // Reached for an empty cell and for one holding something other than a string or a formula.
  const TOldUses old = OldUses(item);
  StoreString(col, row, text, old.XF != 0 ? old.XF : xf, prefetched);
  ReleaseOldUses(old);
}

// The item must be the current lookup result for this very cell, since its type and bytes decide
// what is written; without a cell nothing happens.
void TXLSCellMMU::SetCellXF(int col, int row, int xf, TXLSCellItem& item) {
  CheckPosition(col, row);
  if (item.Data == nullptr) return;
  const int oldXF = GetXF(item);
  if (oldXF == xf) return;
  // Both formats are non-zero, so the two XF bytes already exist and can be overwritten without
  // moving the entry; the item stays valid.
  if (oldXF != 0 && xf != 0) {
    const bool formula = (item.Type & kMMUVarEntryFlag) != 0;
    UseXF(xf);
    MMUPutU16(item.Data + (formula ? 3 : 0), static_cast<std::uint16_t>(xf));
    CellStoreReleaseXF(FStyles, oldXF);
    return;
  }
  // Changing from or to XF 0 can add or remove the prefix, so the cell is written again through
  // the normal stores. The value is read from the old entry before the new one is written.
  switch (GetCellType(item)) {
    case xctBlank:
      SetBlank(col, row, xf);
      break;
    case xctBoolean:
      SetBoolean(col, row, GetBoolean(item), xf);
      break;
    case xctError:
      SetError(col, row, GetError(item), xf);
      break;
    case xctFloat:
      StoreFloat(col, row, GetFloat(item), xf);
      break;
    case xctString:
      // StoreStringIndex would take another use of the string; here the existing use simply passes
      // to the new entry.
      WriteStringEntry(col, row, GetSSTIndex(item), xf);
      break;
    default:
      LoadFormula(item);
      FFormula->Col = col;
      FFormula->Row = row;
      FFormula->XF = xf;
      StoreFormula();
      break;
  }
  CellStoreReleaseXF(FStyles, oldXF);
  // The rewrite may have put the entry elsewhere and changed its type byte, so the caller's item
  // is refreshed.
  FindCell(col, row, item);
}

// --- Lookups and decoders -------------------------------------------------------------------

void TXLSCellMMU::FindCell(int col, int row, TXLSCellItem& item) {
  // Cleared first, so that a null Data means no cell on the early returns below as well.
  item = {};
  if (row < 0 || row > kXc12MaxRow || col < 0 || col > kXc12MaxCol) return;
  // SelectRowBlock would add blocks for a row past the end; a lookup has no need of them.
  if (row / kMMURowsPerBlock >= static_cast<int>(FBlocks.size())) return;
  // The walk reads through the same block manager, so a lookup in another block between two
  // IterateNextCol calls changes what the walk stands on.
  SelectRowBlock(row);
  FBlockManager->FindEntry(row % kMMURowsPerBlock, col, item);
}

bool TXLSCellMMU::TryFindCell(int col, int row, TXLSCellItem& item) {
  FindCell(col, row, item);
  return item.Data != nullptr;
}

std::uint8_t* TXLSCellMMU::GetRowAttrs(int row) {
  if (row < 0 || row / kMMURowsPerBlock >= static_cast<int>(FBlocks.size())) return nullptr;
  SelectRowBlock(row);
  return FBlockManager->GetRowAttrs(row % kMMURowsPerBlock);
}

std::span<const std::uint8_t> TXLSCellMMU::GetRowVector(int row) {
  if (row < 0 || row / kMMURowsPerBlock >= static_cast<int>(FBlocks.size())) return {};
  SelectRowBlock(row);
  const std::uint8_t* vector = FBlockManager->GetVector(row % kMMURowsPerBlock);
  if (vector == nullptr) return {};
  return {vector, static_cast<std::size_t>(FBlockManager->Vectors().VectorSize())};
}

TXLSCellType TXLSCellMMU::XLateCellType(std::uint8_t type) {
  // The mask drops the XF and variable-entry flags, so 0x42 and 0x02 both translate as int8. Codes
  // 0 and 13 to 19 are among those that raise.
  switch (type & kCellCodeMask) {
    case kCellBlank:
      return xctBlank;
    case kCellInt8:
    case kCellInt16:
    case kCellInt32:
    case kCellHundredths:
    case kCellTenThousandths:
    case kCellSingle:
    case kCellDouble:
      return xctFloat;
    case kCellStringU16:
    case kCellStringInt32:
      return xctString;
    case kCellBoolean:
      return xctBoolean;
    case kCellError:
      return xctError;
    case kCellFloatFormula:
      return xctFloatFormula;
    case kCellStringFormula:
      return xctStringFormula;
    case kCellBooleanFormula:
      return xctBooleanFormula;
    case kCellErrorFormula:
      return xctErrorFormula;
    default:
      throw ESpreadsheetCore("Invalid XLate code");
  }
}

TXLSCellType TXLSCellMMU::GetCellType(const TXLSCellItem& item) {
  if (item.Data == nullptr) return xctNone;
  return XLateCellType(item.Type);
}

int TXLSCellMMU::GetXF(const TXLSCellItem& item) {
  // An entry without the prefix has XF 0 by definition.
  if (item.Data == nullptr || (item.Type & kCellXFFlag) == 0) return 0;
  if ((item.Type & kMMUVarEntryFlag) != 0) return MMUGetU16(item.Data + 3);
  return MMUGetU16(item.Data);
}

std::uint8_t* TXLSCellMMU::GetValuePtr(const TXLSCellItem& item) {
  // With an XF prefix the value of a fixed entry starts at Data + 2 and that of a formula at Data
  // + 5. The item must hold a cell, as Data is not tested here.
  const int xfBytes = (item.Type & kCellXFFlag) != 0 ? 2 : 0;
  if ((item.Type & kMMUVarEntryFlag) != 0) return item.Data + 3 + xfBytes;
  return item.Data + xfBytes;
}

bool TXLSCellMMU::GetBoolean(const TXLSCellItem& item) {
  return item.Data != nullptr && (item.Type & kCellCodeMask) == kCellBoolean &&
         (item.Type & kMMUVarEntryFlag) == 0 && *GetValuePtr(item) == 1;
}

int TXLSCellMMU::GetError(const TXLSCellItem& item) {
  if (item.Data == nullptr || (item.Type & kCellCodeMask) != kCellError ||
      (item.Type & kMMUVarEntryFlag) != 0)
    return 0;
  return *GetValuePtr(item);
}

double TXLSCellMMU::GetFloat(const TXLSCellItem& item) {
  if (item.Data == nullptr) return 0;
  const std::uint8_t code = item.Type & kCellCodeMask;
  // Tested before the variable flag, which this code carries too; formulas with other kinds of
  // result give 0.
  if (code == kCellFloatFormula) return GetFormulaNumResult(item);
  if ((item.Type & kMMUVarEntryFlag) != 0) return 0;
  // Strings, booleans and errors also end as 0 through the decoder's default, so a caller that
  // must tell them from a real zero asks GetCellType.
  return DecodeFloat(code, GetValuePtr(item));
}

int TXLSCellMMU::GetSSTIndex(const TXLSCellItem& item) {
  if (item.Data == nullptr || (item.Type & kMMUVarEntryFlag) != 0) return -1;
  const std::uint8_t code = item.Type & kCellCodeMask;
  if (code == kCellStringU16) return MMUGetU16(GetValuePtr(item));
  if (code == kCellStringInt32) return GetLE<std::int32_t>(GetValuePtr(item));
  return -1;
}

std::string TXLSCellMMU::GetStringText(const TXLSCellItem& item) const {
  const int index = GetSSTIndex(item);
  if (index < 0) return {};
  return CellStoreItemText(FSST, index);
}

// --- Walk and used area ---------------------------------------------------------------------

void TXLSCellMMU::SetIterateRow(int row) {
  FCurrentRow = row;
  // The end is fixed when the walk starts, so rows added beyond it during the walk are not
  // visited.
  FEndRow = GetLastRow();
}

void TXLSCellMMU::BeginIterate(int row) {
  // IterateNextRow steps forward before it looks, so the walk has to start one row earlier.
  SetIterateRow(row - 1);
  if (IterateNextRow()) RewindRow();
}

bool TXLSCellMMU::IterateNextRow() {
  FCurrentRowAttrs = nullptr;
  if (FBlocks.empty()) {
    FCurrentRow = -1;
    return false;
  }
  while (FCurrentRow < FEndRow) {
    ++FCurrentRow;
    const int block = FCurrentRow / kMMURowsPerBlock;
    TXLSMMUBlock* current = FBlocks[static_cast<std::size_t>(block)].get();
    if (current->Buffer != nullptr) {
      FBlockManager->SetBlock(current);
      // NextRow takes the slot by reference and moves it on to the next row that has a vector, so
      // FCurrentRow is worked out again from it.
      int slot = FCurrentRow % kMMURowsPerBlock;
      const std::uint8_t* vector = FBlockManager->NextRow(slot);
      if (vector != nullptr) {
        FCurrentRow = block * kMMURowsPerBlock + slot;
        FCurrentRowAttrs = vector + kMMURowAttrsOffset;
        RewindRow();
        return true;
      }
    }
    // Nothing is left in this block, so the position jumps to its last row and the next increment
    // enters the following block.
    FCurrentRow = block * kMMURowsPerBlock + kMMURowsPerBlock - 1;
  }
  // The position is back before the first row, so a further call would begin the walk again;
  // callers stop at the first false.
  FCurrentRow = -1;
  return false;
}

bool TXLSCellMMU::IterateNextCol() {
  FCurrentItem = {};
  if (FCurrentRow < 0) return false;
  // FindNextEntry gets the first column to consider and changes it to the one found. FCurrentCol
  // follows only on success.
  int column = FCurrentCol + 1;
  if (FBlockManager->CurrentSlot() < 0) return false;
  if (FBlockManager->Vectors().FindNextEntry(column, FCurrentItem) == nullptr) return false;
  FCurrentCol = column;
  return true;
}

bool TXLSCellMMU::IterateNext() {
  while (!IterateNextCol())
    if (!IterateNextRow()) return false;
  return true;
}

int TXLSCellMMU::LastCellRow() {
  int last = FWrittenOutCellRow;
  // Uses the store's single cursor, so calling this inside a walk ends that walk.
  SetIterateRow(-1);
  while (IterateNextRow())
    if (IterateNextCol()) last = std::max(last, CurrentRow());
  return last;
}

int TXLSCellMMU::LastCellCol() {
  int last = FWrittenOutCellCol;
  SetIterateRow(-1);
  // Steps back from the attributes to the start of the row's vector, undoing the offset
  // IterateNextRow added.
  while (IterateNextRow())
    last = std::max(last, MMUVectorLastCol(FCurrentRowAttrs - kMMURowAttrsOffset));
  return last;
}

void TXLSCellMMU::RowsMovedOut() {
  // Both values must be taken before Clear. They start from what earlier calls recorded, so moving
  // out rows up to 99 and later rows up to 199 leaves 199.
  const int lastRow = LastCellRow();
  const int lastCol = LastCellCol();
  // Moved out once, the first row stays as it went: later rows come after it.
  if (FWrittenOutFirstRow.empty()) {
    // Copied, because Clear frees the block the span points into. If row 0 has no vector the copy
    // stays empty, and first-row lookups go on using the store.
    const std::span<const std::uint8_t> first = GetRowVector(0);
    FWrittenOutFirstRow.assign(first.begin(), first.end());
  }
  Clear();
  FWrittenOutCellRow = lastRow;
  FWrittenOutCellCol = lastCol;
}

bool TXLSCellMMU::TryFindFirstRowCell(int col, TXLSCellItem& item) {
  if (FWrittenOutFirstRow.empty()) return TryFindCell(col, 0, item);
  item = {};
  if (col < 0 || col > kXc12MaxCol) return false;
  // The saved vector lies outside the blocks, so an iterator of its own reads it and the block
  // manager stays where it is.
  TXLSMMUVectorIterator cursor;
  cursor.Reset(FWrittenOutFirstRow.data());
  int column = col;
  if (!cursor.Seek(column)) return false;
  item.Type = cursor.RunType();
  item.Data = cursor.Located();
  return true;
}

int TXLSCellMMU::GetLastRow() const {
  if (FBlocks.empty()) return -1;
  const TXLSMMUBlock& last = *FBlocks.back();
  int trailing = 0;
  for (int slot = kMMURowsPerBlock - 1; slot >= 0; --slot, ++trailing)
    if (last.Offsets[static_cast<std::size_t>(slot)] >= 0) break;
  // With two blocks and three empty slots at the end, this is 2 * kMMURowsPerBlock - 4. Rows with
  // attributes but no cells count as rows here.
  const int lastRow = static_cast<int>(FBlocks.size()) * kMMURowsPerBlock - trailing - 1;
  if (trailing == kMMURowsPerBlock) {
    // Reading a row past the end adds blocks without rows: look further back.
    for (int block = static_cast<int>(FBlocks.size()) - 2; block >= 0; --block) {
      const auto& offsets = FBlocks[static_cast<std::size_t>(block)]->Offsets;
      for (int slot = kMMURowsPerBlock - 1; slot >= 0; --slot)
        if (offsets[static_cast<std::size_t>(slot)] >= 0) return block * kMMURowsPerBlock + slot;
    }
    return -1;
  }
  return lastRow;
}

void TXLSCellMMU::CalcDimensions() {
  FDimension = {};
  if (FBlocks.empty()) return;
  // The start values lie outside the sheet on purpose: if no block supplies a row or a column, the
  // range test below catches them and the area becomes all zeros.
  int firstRow = INT_MAX, lastRow = -INT_MAX + 1, firstCol = INT_MAX, lastCol = -INT_MAX + 1;
  // A manager of its own leaves the store's current block, and so a walk in progress, undisturbed.
  TXLSMMUBlockManager reader;
  for (std::size_t block = 0; block < FBlocks.size(); ++block) {
    if (FBlocks[block]->Buffer == nullptr) continue;
    reader.SetBlock(FBlocks[block].get());
    int firstSlot = 0, lastSlot = 0, blockFirstCol = 0, blockLastCol = 0;
    reader.CalcArea(firstSlot, lastSlot, blockFirstCol, blockLastCol);
    const int base = static_cast<int>(block) * kMMURowsPerBlock;
    if (firstSlot <= lastSlot) {
      firstRow = std::min(firstRow, base + firstSlot);
      lastRow = std::max(lastRow, base + lastSlot);
    }
    // A negative column means the block gave no column, so it must not pull the minimum down.
    if (blockFirstCol >= 0) firstCol = std::min(firstCol, blockFirstCol);
    if (blockLastCol >= 0) lastCol = std::max(lastCol, blockLastCol);
  }
  const auto outside = [](int value, int limit) { return value > limit || value < -1; };
  if (outside(firstCol, 16384) || outside(lastCol, 16384) || outside(firstRow, 1048576) ||
      outside(lastRow, 1048576)) {
    FDimension = {0, 0, 0, 0};
    return;
  }
  FDimension = {firstRow, lastRow, firstCol, lastCol};
}

}  // namespace sscore
