/*
 * Turns the autofilter records of a sheet into filter objects and back. A load places each
 * AUTOFILTER at the index of its column, so the list can hold nulls between filters, and a save
 * walks the list in that order. Each filter has two conditions, stored as two fixed 10-byte blocks
 * followed by the texts of those that compare with text. Reading and writing must therefore both
 * treat the blocks first and the texts after them, first condition before second.
 */
#include "spreadsheet/xls/BIFF_Autofilter5.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/BIFF_RecordBody5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "platform/Utf16.h"

#include <cstring>

namespace ssxls {

namespace {

constexpr std::size_t kDoperSize = 10;
// Two words (column and options) and two conditions: 4 + 2 * 10 = 24, the offset where the texts
// start.
constexpr std::size_t kFixedSize = 4 + 2 * kDoperSize;
// Value types of a condition.
constexpr std::uint8_t kVtNone = 0;
constexpr std::uint8_t kVtRk = 2;
constexpr std::uint8_t kVtDouble = 4;
constexpr std::uint8_t kVtText = 6;
constexpr std::uint8_t kVtBoolErr = 8;
constexpr std::uint8_t kVtAllBlanks = 0x0C;
constexpr std::uint8_t kVtAllNonBlanks = 0x0E;

}  // namespace

// Byte 0 of the block selects the value type and byte 1 is the operator; the rest depends on the
// type. The body is left positioned after whatever was read last, so callers pass absolute
// offsets.
std::size_t TAutoFilterCondition::ReadDoper(TRecordBody& body, std::size_t at, std::size_t textAt) {
  body.Seek(at);
  const std::vector<std::uint8_t> doper = body.Bytes(kDoperSize);
  Operator = doper[1];
  switch (doper[0]) {
    case kVtRk: {
      std::int32_t rk = 0;
      std::memcpy(&rk, &doper[2], 4);
      Kind = kNumber;
      Number = ssruntime::RKToFloat(rk);
      return 0;
    }
    case kVtDouble:
      Kind = kNumber;
      std::memcpy(&Number, &doper[2], 8);
      return 0;
    case kVtText: {
      Kind = kText;
      // The block holds only the character count; the characters stand at textAt behind a flag
      // byte whose bit 0 means two bytes each. A count of 3 with the bit set takes 1 + 6 = 7
      // bytes.
      const std::size_t count = doper[6];
      body.Seek(textAt);
      const std::uint8_t flag = body.Byte();
      const std::size_t size = count * ((flag & 1) != 0 ? 2 : 1);
      // FlaggedCharsToStr expects the flag in front of the characters, so the two are joined
      // again.
      std::vector<std::uint8_t> flagged{flag};
      const std::vector<std::uint8_t> chars = body.Bytes(size);
      flagged.insert(flagged.end(), chars.begin(), chars.end());
      Text = ssruntime::FlaggedCharsToStr(flagged.data(), flagged.size(), static_cast<int>(count));
      return 1 + size;
    }
    case kVtBoolErr:
      Kind = doper[2] != 0 ? kError : kBoolean;
      Value = doper[3];
      return 0;
    case kVtAllBlanks:
      Kind = kAllBlanks;
      return 0;
    case kVtAllNonBlanks:
      Kind = kAllNonBlanks;
      return 0;
    // An unknown type leaves Kind as it was, which is kNone for a new condition.
    default:
      return 0;
  }
}

void TAutoFilterCondition::WriteDoper(std::vector<std::uint8_t>& data) const {
  std::uint8_t doper[kDoperSize] = {};
  doper[1] = Operator;
  switch (Kind) {
    case kNumber:
      // Numbers go out as doubles, also those read in the shorter RK form, so a record can differ
      // from the one read while its value is the same.
      doper[0] = kVtDouble;
      std::memcpy(&doper[2], &Number, 8);
      break;
    case kText: {
      doper[0] = kVtText;
      // The length is counted in UTF-16 units, as WriteText emits them, not in UTF-8 bytes. It has
      // one byte in the block, hence the limit of 255.
      const std::size_t units = platform::Utf8ToUtf16(Text).size();
      if (units > 0xFF) throw ESpreadsheetXls("An autofilter text is too long");
      doper[6] = static_cast<std::uint8_t>(units);
      break;
    }
    case kBoolean:
    case kError:
      doper[0] = kVtBoolErr;
      doper[2] = Kind == kError ? 1 : 0;
      doper[3] = Value;
      break;
    case kAllBlanks:
      doper[0] = kVtAllBlanks;
      break;
    case kAllNonBlanks:
      doper[0] = kVtAllNonBlanks;
      break;
    default:
      doper[0] = kVtNone;
      break;
  }
  data.insert(data.end(), doper, doper + kDoperSize);
}

void TAutoFilterCondition::WriteText(std::vector<std::uint8_t>& data) const {
  if (Kind != kText) return;
  // Flag 1 marks two-byte characters; the text is written wide even if it was read with one byte
  // per character.
  data.push_back(1);
  for (const char16_t unit : platform::Utf8ToUtf16(Text)) PutWord(data, unit);
}

void TAutoFilters::Clear() {
  FItems.clear();
  // -1 means no AUTOFILTERINFO was read, which differs from one announcing 0 columns: that one is
  // still written back.
  FInfoCount = -1;
}

void TAutoFilters::LoadAutoFilterInfo(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "AUTOFILTERINFO");
  FInfoCount = body.Word();
}

void TAutoFilters::LoadAutoFilter(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "AUTOFILTER");
  auto filter = std::make_unique<TAutoFilter>();
  filter->Column = body.Word();
  filter->Options = body.Word();
  // Checked before the resize below, so a bad column can not grow the list past 256 entries.
  if (filter->Column > kMaxColumn) throw ESpreadsheetXls("Bad column in AUTOFILTER");
  const std::size_t taken = filter->Conditions[0].ReadDoper(body, 4, kFixedSize);
  // The second text follows the first, if there is one. A first text of 3 one-byte characters
  // takes 4 bytes, so the second is looked for at 24 + 4 = 28.
  filter->Conditions[1].ReadDoper(body, 4 + kDoperSize, kFixedSize + taken);
  const std::size_t column = filter->Column;
  if (FItems.size() <= column) FItems.resize(column + 1);
  // A second record for the same column replaces the first.
  FItems[column] = std::move(filter);
}

void TAutoFilters::SaveToRecords(std::vector<TBIFFRecord>& records) const {
  bool filters = false;
  for (const auto& filter : FItems) filters = filters || filter != nullptr;
  if (filters) records.push_back({kRecIdFILTERMODE, {}});
  if (FInfoCount >= 0 || filters) {
    // The larger of the announced count and the list size: 5 announced with filters up to column 2
    // writes 5, 1 announced writes 3.
    const int count = std::max(FInfoCount, Count());
    TBIFFRecord& info = records.emplace_back();
    info.Id = kRecIdAUTOFILTERINFO;
    PutWord(info.Data, static_cast<std::uint16_t>(count));
  }
  for (std::size_t position = 0; position < FItems.size(); ++position) {
    const TAutoFilter* filter = FItems[position].get();
    if (filter == nullptr) continue;
    TBIFFRecord& record = records.emplace_back();
    record.Id = kRecIdAUTOFILTER;
    // The position in the list decides the column written; the Column field is not consulted.
    PutWord(record.Data, static_cast<std::uint16_t>(position));
    PutWord(record.Data, filter->Options);
    filter->Conditions[0].WriteDoper(record.Data);
    filter->Conditions[1].WriteDoper(record.Data);
    filter->Conditions[0].WriteText(record.Data);
    filter->Conditions[1].WriteText(record.Data);
  }
}

}  // namespace ssxls
