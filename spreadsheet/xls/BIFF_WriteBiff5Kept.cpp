// A BIFF5 write of what the model does not hold in its own terms: the formulas a BIFF5 file read
// had whose tokens the model can not take (add-in functions, names and cells of other
// workbooks), written back from the sheet where the cell still holds their result, and the
// sheet's EXTERNSHEET table, whose entries besides this workbook's sheets (add-ins, other
// workbooks, with their EXTERNNAME and cached-cell records) go back as read behind them.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_SheetData5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <cstring>

namespace ssxls {

namespace {

constexpr std::uint8_t kOwnSheetEntry = 0x03;  // EXTERNSHEET of a sheet of this workbook
constexpr std::uint8_t kResultText = 0x00;
constexpr std::uint8_t kResultBoolean = 0x01;
constexpr std::uint8_t kResultError = 0x02;
constexpr std::uint8_t kResultEmpty = 0x03;
constexpr std::uint8_t kPtgExp = 0x01;

bool IsTableRecord(std::uint16_t id) {
  return id == kRecIdEXTERNNAME || id == kRecIdXCT || id == kRecIdCRN;
}

std::int16_t Signed16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(at[0] | at[1] << 8);
}

void PutSigned16(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<TXLSWriteBIFF::TTableEntry> TXLSWriteBIFF::ReadSheetTable() const {
  std::vector<TTableEntry> entries;
  const TRecordStorageSheet& records = *FCurrent->Records;
  const auto count = records.Count();
  std::size_t index = 0;
  while (index < count && records.GetItems(index).Id != kRecIdEXTERNCOUNT) ++index;
  for (++index; index < count; ++index) {
    const TBIFFRecord& record = records.GetItems(index);
    if (record.Id == kRecIdEXTERNSHEET) {
      TTableEntry& entry = entries.emplace_back();
      entry.Sheet = &record;
      entry.Own = record.Data.size() >= 2 && record.Data[1] == kOwnSheetEntry;
    } else if (IsTableRecord(record.Id) && !entries.empty()) {
      entries.back().Dependents.push_back(&record);
    } else {
      break;
    }
  }
  return entries;
}

void TXLSWriteBIFF::WriteBiff5SheetTable() {
  FBiff5SheetTableWritten = true;
  std::vector<TTableEntry> kept = ReadSheetTable();
  std::erase_if(kept, [](const TTableEntry& entry) { return entry.Own; });
  const std::size_t total = FBoundsheets.size() + kept.size();
  WriteRecord(kRecIdEXTERNCOUNT,
              {static_cast<std::uint8_t>(total), static_cast<std::uint8_t>(total >> 8)});
  for (const TBoundsheet& entry : FBoundsheets) {
    // A count byte, 3 for a sheet of this workbook, the name's bytes (not counted).
    const std::string name = Biff5Text(entry.Name, "the sheet name \"" + entry.Name + "\"");
    std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(name.size()), kOwnSheetEntry};
    data.insert(data.end(), name.begin(), name.end());
    WriteRecord(kRecIdEXTERNSHEET, data);
  }
  for (const TTableEntry& entry : kept) {
    WriteStored(*entry.Sheet);
    for (const TBIFFRecord* dependent : entry.Dependents) WriteStored(*dependent);
  }
}

const TKeptFormula* TXLSWriteBIFF::KeptFormulaAt(int col, int row,
                                                 const sscore::TXLSCellItem& item) const {
  if (!Biff5() || FCurrent->Sheet == nullptr) return nullptr;
  const auto& formulas = FCurrent->Sheet->KeptFormulas;
  if (formulas.empty()) return nullptr;
  const auto found = formulas.find({row, col});
  if (found == formulas.end()) return nullptr;
  const TKeptFormula& kept = found->second;
  // The cell is the formula's as long as it holds the result read; another value put there
  // since takes the formula's place.
  const std::uint8_t* result = kept.Result.data();
  const bool special = result[6] == 0xFF && result[7] == 0xFF && result[0] <= kResultEmpty;
  switch (sscore::TXLSCellMMU::GetCellType(item)) {
    case sscore::xctFloat: {
      if (special) return nullptr;
      const double value = sscore::TXLSCellMMU::GetFloat(item);
      return std::memcmp(&value, result, sizeof value) == 0 ? &kept : nullptr;
    }
    case sscore::xctString: {
      if (!special || (result[0] != kResultText && result[0] != kResultEmpty)) return nullptr;
      sscore::TXc12DataSST& sst = FManager.GetSST();
      const int index = sscore::TXLSCellMMU::GetSSTIndex(item);
      const std::string text =
          index >= 0 && sst.GetItems(index) != nullptr ? sst.GetDisplayText(index) : "";
      return text == kept.Text ? &kept : nullptr;
    }
    case sscore::xctBoolean:
      return special && result[0] == kResultBoolean &&
                     (result[2] != 0) == sscore::TXLSCellMMU::GetBoolean(item)
                 ? &kept
                 : nullptr;
    case sscore::xctError:
      return special && result[0] == kResultError &&
                     result[2] ==
                         ssruntime::CellErrorToErrorCode(static_cast<ssruntime::TXc12CellError>(
                             sscore::TXLSCellMMU::GetError(item)))
                 ? &kept
                 : nullptr;
    default:
      return nullptr;
  }
}

// The tokens as read, with what points into this workbook brought up to date: 3-D references to
// its sheets follow them (a sheet gone makes them reference errors), entries of the sheet's
// EXTERNSHEET table take their places in the table written. A name gone since, or a table entry
// the write does not give, refuses the formula.
std::vector<std::uint8_t> TXLSWriteBIFF::KeptBiff5Tokens(const TKeptFormula& kept, int col,
                                                         int row) const {
  const std::string refusal = "The formula of cell " + CellName(col, row) +
                              " can not be written to an Excel 5.0/95 (BIFF5) workbook";
  const std::vector<TTableEntry> table = ReadSheetTable();
  // The place (1-based) in the table written of entry (1-based) of the table read; 0 for none.
  const auto tableIndex = [&](int read) -> int {
    if (read < 1 || static_cast<std::size_t>(read) > table.size() ||
        table[static_cast<std::size_t>(read) - 1].Own)
      return 0;
    int written = static_cast<int>(FBoundsheets.size());
    for (int at = 0; at < read; ++at)
      if (!table[static_cast<std::size_t>(at)].Own) ++written;
    return written;
  };
  const auto& names = FDocument.Biff5Names();
  const bool namesGone = std::any_of(names.begin(), names.end(), [](const TRawName& raw) {
    return raw.Name == nullptr || raw.Name->GetDeleted();
  });
  std::vector<std::uint8_t> tokens = kept.Tokens;
  for (std::size_t pos = 0; pos < kept.TokenLength;) {
    std::uint8_t* p = &tokens[pos];
    const std::size_t size = ssruntime::Biff5TokenSize(p, kept.TokenLength - pos);
    if (size == 0) throw ESpreadsheetXls(refusal);
    const std::uint8_t id = ssruntime::PtgToRefClassId(p[0]);
    if (id == 0x23 && namesGone) throw ESpreadsheetXls(refusal);
    if (id == 0x39) {
      // A name of an add-in, another workbook or this one, through its table entry.
      const int index = Signed16(p + 1);
      const int written = tableIndex(index < 0 ? -index : index);
      if (written == 0 || (index < 0 && namesGone)) throw ESpreadsheetXls(refusal);
      PutSigned16(p + 1, index < 0 ? -written : written);
    } else if (id >= 0x3A && id <= 0x3D) {
      const int index = Signed16(p + 1);
      if (index > 0) {
        const int written = tableIndex(index);
        if (written == 0) throw ESpreadsheetXls(refusal);
        PutSigned16(p + 1, written);
      } else {
        const int first = PlaceOfReadSheet(Signed16(p + 11));
        const int last = PlaceOfReadSheet(Signed16(p + 13));
        if (first == kSheetGone || last == kSheetGone) {
          if (id == 0x3A || id == 0x3B) p[0] = static_cast<std::uint8_t>(p[0] + 2);
          PutSigned16(p + 1, -1);
          PutSigned16(p + 11, 0);
          PutSigned16(p + 13, 0);
        } else {
          PutSigned16(p + 1, -(first + 1));
          PutSigned16(p + 11, first);
          PutSigned16(p + 13, last);
        }
      }
    }
    pos += size;
  }
  return tokens;
}

// FORMULA with the result read, and for an array formula's anchor its ARRAY record; the text of
// a text result follows in STRING.
void TXLSWriteBIFF::WriteKeptFormula(const TKeptFormula& kept, int col, int row, std::uint16_t xf) {
  const std::vector<std::uint8_t> tokens = KeptBiff5Tokens(kept, col, row);
  std::vector<std::uint8_t> data;
  PutWord(data, static_cast<std::uint16_t>(row));
  PutWord(data, static_cast<std::uint16_t>(col));
  PutWord(data, xf);
  data.insert(data.end(), kept.Result.begin(), kept.Result.end());
  PutWord(data, kept.Flags);
  PutLong(data, 0);
  if (kept.Array) {
    PutWord(data, 5);
    data.push_back(kPtgExp);
    PutWord(data, static_cast<std::uint16_t>(row));
    PutWord(data, static_cast<std::uint16_t>(col));
    WriteRecord(kRecIdFORMULA, data);
    std::vector<std::uint8_t> array;
    PutWord(array, static_cast<std::uint16_t>(kept.ArrayArea.Row1));
    PutWord(array, static_cast<std::uint16_t>(kept.ArrayArea.Row2));
    array.push_back(static_cast<std::uint8_t>(kept.ArrayArea.Col1));
    array.push_back(static_cast<std::uint8_t>(kept.ArrayArea.Col2));
    PutWord(array, kept.ArrayFlags);
    PutLong(array, 0);
    PutWord(array, static_cast<std::uint16_t>(kept.TokenLength));
    array.insert(array.end(), tokens.begin(), tokens.end());
    WriteRecord(kRecIdARRAY, array);
  } else {
    PutWord(data, static_cast<std::uint16_t>(kept.TokenLength));
    data.insert(data.end(), tokens.begin(), tokens.end());
    WriteRecord(kRecIdFORMULA, data);
  }
  if (!kept.Text.empty()) WriteSTRINGBiff5(kept.Text, col, row);
}

}  // namespace ssxls
