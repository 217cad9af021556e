// A BIFF5 write of what the model does not hold in its own terms: the formulas a BIFF5 file read
// had whose tokens the model can not take (add-in functions, names and cells of other
// workbooks), written back from the sheet where the cell still holds their result; the defined
// names and chart series, whose tokens go back as read; and the EXTERNSHEET tables of the
// workbook and its sheets, whose entries besides this workbook's sheets (add-ins, other
// workbooks, with their EXTERNNAME and cached-cell records) go back as read behind them. Where
// those tokens name this workbook's sheets and names they follow them to their places.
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

std::vector<TXLSWriteBIFF::TTableEntry> TXLSWriteBIFF::ReadBiff5Table(
    const TBaseRecordStorage& records) {
  std::vector<TTableEntry> entries;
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

std::vector<TXLSWriteBIFF::TTableEntry> TXLSWriteBIFF::ReadSheetTable() const {
  return ReadBiff5Table(*FCurrent->Records);
}

void TXLSWriteBIFF::WriteBiff5SheetTable() {
  FBiff5SheetTableWritten = true;
  WriteBiff5Table(ReadSheetTable());
}

void TXLSWriteBIFF::WriteBiff5Table(const std::vector<TTableEntry>& read) {
  std::vector<TTableEntry> kept = read;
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

int TXLSWriteBIFF::Biff5TableIndex(const std::vector<TTableEntry>& table, int read) const {
  if (read < 1 || static_cast<std::size_t>(read) > table.size() ||
      table[static_cast<std::size_t>(read) - 1].Own)
    return 0;
  int written = static_cast<int>(FBoundsheets.size());
  for (int at = 0; at < read; ++at)
    if (!table[static_cast<std::size_t>(at)].Own) ++written;
  return written;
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

bool TXLSWriteBIFF::UpdateBiff5Tokens(std::uint8_t* tokens, std::size_t length,
                                      const std::vector<TTableEntry>& table, bool tableWritten,
                                      bool strict) const {
  const auto& names = FDocument.Biff5Names();
  const bool namesGone = std::any_of(names.begin(), names.end(), [](const TRawName& raw) {
    return raw.Name == nullptr || raw.Name->GetDeleted();
  });
  // A name read (1-based) to the NAME record written; one gone points past the last.
  const auto renumber = [&](std::uint8_t* at) {
    const int read = static_cast<std::uint16_t>(Signed16(at));
    if (FBiff5NameIndexes.empty() || read < 1 ||
        static_cast<std::size_t>(read) > FBiff5NameIndexes.size())
      return;
    const int written = FBiff5NameIndexes[static_cast<std::size_t>(read) - 1];
    PutSigned16(at, written < 0 ? FBiff5NamesWritten + 1 : written);
  };
  for (std::size_t pos = 0; pos < length;) {
    std::uint8_t* p = &tokens[pos];
    const std::size_t size = ssruntime::Biff5TokenSize(p, length - pos);
    if (size == 0) return !strict;  // a token not walked: the rest stays
    const std::uint8_t id = ssruntime::PtgToRefClassId(p[0]);
    if (id == 0x23 && namesGone) {
      if (strict) return false;
      renumber(p + 1);
    }
    if (id == 0x39) {
      // A name of an add-in, another workbook or this one, through its table entry.
      const int index = Signed16(p + 1);
      const int written = Biff5TableIndex(table, index < 0 ? -index : index);
      if (strict && (written == 0 || (index < 0 && namesGone))) return false;
      if (written != 0) PutSigned16(p + 1, index < 0 ? -written : written);
      if (index < 0 && namesGone) renumber(p + 11);
    } else if (id >= 0x3A && id <= 0x3D) {
      const int index = Signed16(p + 1);
      if (index > 0) {
        const int written = Biff5TableIndex(table, index);
        if (written == 0 && strict) return false;
        if (written != 0) PutSigned16(p + 1, written);
      } else {
        const int first = PlaceOfReadSheet(Signed16(p + 11));
        const int last = PlaceOfReadSheet(Signed16(p + 13));
        if (first == kSheetGone || last == kSheetGone) {
          if (id == 0x3A || id == 0x3B) p[0] = static_cast<std::uint8_t>(p[0] + 2);
          PutSigned16(p + 1, -1);
          PutSigned16(p + 11, 0);
          PutSigned16(p + 13, 0);
        } else {
          if (tableWritten) PutSigned16(p + 1, -(first + 1));
          PutSigned16(p + 11, first);
          PutSigned16(p + 13, last);
        }
      }
    }
    pos += size;
  }
  return true;
}

// The tokens as read, with what points into this workbook brought up to date: 3-D references to
// its sheets follow them (a sheet gone makes them reference errors), entries of the sheet's
// EXTERNSHEET table take their places in the table written. A name gone since, or a table entry
// the write does not give, refuses the formula.
std::vector<std::uint8_t> TXLSWriteBIFF::KeptBiff5Tokens(const TKeptFormula& kept, int col,
                                                         int row) const {
  std::vector<std::uint8_t> tokens = kept.Tokens;
  if (!UpdateBiff5Tokens(tokens.data(), kept.TokenLength, ReadSheetTable(), true, true))
    throw ESpreadsheetXls("The formula of cell " + CellName(col, row) +
                          " can not be written to an Excel 5.0/95 (BIFF5) workbook");
  return tokens;
}

// A name's tokens follow at 14 its 8-bit text (a built-in name: its one-byte code).
std::vector<std::uint8_t> TXLSWriteBIFF::Biff5NameRecord(
    const TRawName& raw, const std::vector<std::uint8_t>& read) const {
  std::vector<std::uint8_t> data = read;
  const int local = raw.Name->GetLocalSheet();
  if (data.size() >= 10) SetWordAt(data, 8, static_cast<std::uint16_t>(local + 1));
  if (data.size() < 14) return data;
  // A local name's entry of the workbook's table, which names its sheet.
  if (FBiff5GlobalTableWritten && (data[6] != 0 || data[7] != 0) && local >= 0) {
    for (std::size_t entry = 0; entry < FBoundsheets.size(); ++entry)
      if (!FBoundsheets[entry].Chart && FBoundsheets[entry].Index == local)
        SetWordAt(data, 6, static_cast<std::uint16_t>(entry + 1));
  }
  const std::size_t at = 14 + data[3];
  const std::size_t length = static_cast<std::size_t>(data[4] | data[5] << 8);
  if (at + length <= data.size())
    UpdateBiff5Tokens(data.data() + at, length, FBiff5GlobalTable, FBiff5GlobalTableWritten, false);
  return data;
}

// AI: link kind, reference kind (2: a formula), flags, number format, u16 token size, tokens.
// An embedded chart counts in its sheet's table when the sheet has one written, else (as a
// chart sheet does) in the workbook's.
void TXLSWriteBIFF::WriteBiff5ChartAI(const std::vector<std::uint8_t>& read, bool inSheet) {
  constexpr std::uint8_t kReferenceFormula = 2;
  constexpr std::size_t kTokensAt = 8;
  std::vector<std::uint8_t> data = read;
  const std::size_t length = data.size() >= kTokensAt ? (data[6] | data[7] << 8) : 0;
  if (data.size() >= kTokensAt && data[1] == kReferenceFormula &&
      kTokensAt + length <= data.size()) {
    if (inSheet && FBiff5SheetTableWritten)
      UpdateBiff5Tokens(data.data() + kTokensAt, length, ReadSheetTable(), true, false);
    else
      UpdateBiff5Tokens(data.data() + kTokensAt, length, FBiff5GlobalTable,
                        FBiff5GlobalTableWritten, false);
  }
  WriteRecord(kRecIdAI, data);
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
