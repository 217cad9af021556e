#include "spreadsheet/xls/BIFF_CondFmt5.h"

#include "spreadsheet/xls/BIFF_RecordBody5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>

namespace ssxls {

namespace {

constexpr std::uint32_t kHasFont = 1u << 26;
constexpr std::uint32_t kHasBorder = 1u << 28;
constexpr std::uint32_t kHasPattern = 1u << 29;
// Number format, alignment and protection blocks.
constexpr std::uint32_t kOtherBlocks = (1u << 25) | (1u << 27) | (1u << 30);
// Not-modified bits of the border lines (left, top, right, bottom) and of the pattern, back
// colour and fore colour.
constexpr std::array<std::uint32_t, 4> kBorderBits = {1u << 10, 1u << 12, 1u << 11, 1u << 13};
constexpr std::array<std::uint32_t, 3> kPatternBits = {1u << 16, 1u << 17, 1u << 18};
constexpr std::uint8_t kCompareCell = 1;
constexpr std::uint8_t kCoEqual = 3;
constexpr std::uint32_t kNothingModified = 0x3FFFFF;

void PutLongAt(std::uint8_t* at, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

std::uint32_t LongAt(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) |
         static_cast<std::uint32_t>(at[3]) << 24;
}

void FixFormulas(std::uint8_t* tokens, std::size_t size1, std::size_t size2,
                 const TTokenFixup& fixup) {
  if (!fixup) return;
  if (size1 > 0) fixup(tokens, size1);
  if (size2 > 0) fixup(tokens + size1, size2);
}

}  // namespace

TCondFmtData::TCondFmtData() {
  FHead[0] = kCompareCell;
  FHead[1] = kCoEqual;
  PutLongAt(&FHead[6], kNothingModified);
  PutLongAt(&FFont[64], 0xFFFFFFFF);  // height not given
  FFont[72] = 400 & 0xFF;             // normal weight
  FFont[73] = 400 >> 8;
  PutLongAt(&FFont[80], 0xFFFFFFFF);  // colour not given
  FFont[88] = 0x9A;                   // nothing modified
  FFont[92] = 1;
  FFont[96] = 1;
  FFont[116] = 1;
  PutLongAt(&FBorder[2], 0x20402040);  // all four colours 64
}

std::uint32_t TCondFmtData::Flags() const {
  return LongAt(&FHead[6]);
}

void TCondFmtData::LoadFromRecord(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "CF");
  const std::vector<std::uint8_t> head = body.Bytes(FHead.size());
  std::copy(head.begin(), head.end(), FHead.begin());
  const std::uint32_t flags = Flags();
  const std::size_t size1 = static_cast<std::size_t>(FHead[2] | FHead[3] << 8);
  const std::size_t size2 = static_cast<std::size_t>(FHead[4] | FHead[5] << 8);
  FRawBody.clear();
  if ((flags & kOtherBlocks) != 0) {
    // The formulas end the record whatever blocks come before them.
    if (size1 + size2 > body.Left()) body.Fail();
    FRawBody.assign(data.begin(), data.end());
    body.Seek(data.size() - size1 - size2);
  }
  FFontAssigned = (flags & kHasFont) != 0;
  if (FRawBody.empty() && FFontAssigned) {
    const std::vector<std::uint8_t> font = body.Bytes(kFontSize);
    std::copy(font.begin(), font.end(), FFont.begin());
  }
  const bool border = (flags & kHasBorder) != 0;
  for (std::size_t line = 0; line < 4; ++line)
    FBorderFlags[line] = border && (flags & kBorderBits[line]) == 0;
  if (FRawBody.empty() && border) {
    const std::vector<std::uint8_t> block = body.Bytes(kBorderSize);
    std::copy(block.begin(), block.end(), FBorder.begin());
  }
  const bool pattern = (flags & kHasPattern) != 0;
  for (std::size_t part = 0; part < 3; ++part)
    FPatternFlags[part] = pattern && (flags & kPatternBits[part]) == 0;
  if (FRawBody.empty() && pattern) {
    const std::vector<std::uint8_t> block = body.Bytes(kPatternSize);
    std::copy(block.begin(), block.end(), FPattern.begin());
  }
  FFormula1 = body.Bytes(size1);
  FFormula2 = body.Bytes(size2);
  FRead = true;
}

int TCondFmtData::Height20() const {
  const auto height = static_cast<std::int32_t>(LongAt(&FFont[64]));
  return FFontAssigned && height > 0 ? height : 0;
}

bool TCondFmtData::StyleModified() const {
  return FFontAssigned && (FFont[88] & 0x02) == 0;
}

bool TCondFmtData::Bold() const {
  return StyleModified() && (FFont[72] | FFont[73] << 8) >= 700;
}

bool TCondFmtData::Italic() const {
  return StyleModified() && (FFont[68] & 0x02) != 0;
}

bool TCondFmtData::StrikeOut() const {
  return FFontAssigned && (FFont[88] & 0x80) == 0 && (FFont[68] & 0x80) != 0;
}

std::uint8_t TCondFmtData::Underline() const {
  return FFontAssigned && LongAt(&FFont[96]) == 0 ? FFont[76] : 0;
}

int TCondFmtData::FontColor() const {
  const std::uint32_t color = LongAt(&FFont[80]);
  return !FFontAssigned || color == 0xFFFFFFFF ? 64 : static_cast<int>(color & 0x7F);
}

int TCondFmtData::FillPattern() const {
  return (FPattern[0] | FPattern[1] << 8) >> 10;
}

int TCondFmtData::BackColor() const {
  const int color = FPattern[2] & 0x7F;
  return color == 0 || color > 64 ? 64 : color;
}

int TCondFmtData::ForeColor() const {
  const int color = ((FPattern[2] | FPattern[3] << 8) >> 7) & 0x7F;
  return color == 0 || color > 64 ? 64 : color;
}

// The border block: the four line styles in 4 bits each (left, right, top, bottom), the left
// and right colours in 7 bits each from bit 16; then the top and bottom colours in 7 bits each.
int TCondFmtData::BorderStyle(int line) const {
  static constexpr int kShift[4] = {0, 8, 4, 12};
  return static_cast<int>(LongAt(&FBorder[0]) >> kShift[line & 3] & 0xF);
}

int TCondFmtData::BorderColor(int line) const {
  static constexpr int kShift[4] = {16, 0, 23, 7};
  const std::uint32_t bits = line == 0 || line == 2 ? LongAt(&FBorder[0]) : LongAt(&FBorder[4]);
  const int color = static_cast<int>(bits >> kShift[line & 3] & 0x7F);
  return color >= 64 ? 64 : color;
}

bool TCondFmtData::HasFormat() const {
  return !FRawBody.empty() || FFontAssigned ||
         std::find(FBorderFlags.begin(), FBorderFlags.end(), true) != FBorderFlags.end() ||
         std::find(FPatternFlags.begin(), FPatternFlags.end(), true) != FPatternFlags.end();
}

std::vector<std::uint8_t> TCondFmtData::SaveToRecord(const TTokenFixup& fixup) const {
  if (!FRawBody.empty()) {
    std::vector<std::uint8_t> data = FRawBody;
    const std::size_t formulas = FFormula1.size() + FFormula2.size();
    FixFormulas(data.data() + data.size() - formulas, FFormula1.size(), FFormula2.size(), fixup);
    return data;
  }
  std::uint32_t flags = Flags() & ~(kHasFont | kHasBorder | kHasPattern);
  if (FFontAssigned) flags |= kHasFont;
  const bool border =
      std::find(FBorderFlags.begin(), FBorderFlags.end(), true) != FBorderFlags.end();
  if (border) {
    flags |= kHasBorder;
    for (std::size_t line = 0; line < 4; ++line)
      if (FBorderFlags[line]) flags &= ~kBorderBits[line];
  }
  const bool pattern =
      std::find(FPatternFlags.begin(), FPatternFlags.end(), true) != FPatternFlags.end();
  if (pattern) {
    flags |= kHasPattern;
    for (std::size_t part = 0; part < 3; ++part)
      if (FPatternFlags[part]) flags &= ~kPatternBits[part];
  }
  std::vector<std::uint8_t> data(FHead.begin(), FHead.end());
  data[2] = static_cast<std::uint8_t>(FFormula1.size());
  data[3] = static_cast<std::uint8_t>(FFormula1.size() >> 8);
  data[4] = static_cast<std::uint8_t>(FFormula2.size());
  data[5] = static_cast<std::uint8_t>(FFormula2.size() >> 8);
  PutLongAt(&data[6], flags);
  if (FFontAssigned) data.insert(data.end(), FFont.begin(), FFont.end());
  if (border) data.insert(data.end(), FBorder.begin(), FBorder.end());
  if (pattern) data.insert(data.end(), FPattern.begin(), FPattern.end());
  const std::size_t at = data.size();
  data.insert(data.end(), FFormula1.begin(), FFormula1.end());
  data.insert(data.end(), FFormula2.begin(), FFormula2.end());
  FixFormulas(data.data() + at, FFormula1.size(), FFormula2.size(), fixup);
  return data;
}

int TConditionalFormat::FormatCount() const {
  return static_cast<int>(std::count_if(FConditions.begin(), FConditions.end(),
                                        [](const TCondFmtData& data) { return data.IsRule(); }));
}

TConditionalFormat& TConditionalFormats::Add() {
  return *FItems.emplace_back(std::make_unique<TConditionalFormat>());
}

int TConditionalFormats::LoadCondFmt(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "CONDFMT");
  const std::uint16_t count = body.Word();
  body.Seek(12);
  const std::uint16_t ranges = body.Word();
  if (static_cast<std::size_t>(ranges) * 8 > body.Left()) body.Fail();
  TConditionalFormat& format = Add();
  format.SetConditionCount(count);
  for (std::uint16_t range = 0; range < ranges; ++range) {
    const std::uint16_t row1 = body.Word();
    const std::uint16_t row2 = body.Word();
    const std::uint16_t col1 = body.Word();
    const std::uint16_t col2 = body.Word();
    format.Areas.AddRef8(row1, row2, col1, col2);
  }
  return count;
}

void TConditionalFormats::LoadCF(std::span<const std::uint8_t> body, int index) {
  if (FItems.empty()) throw ESpreadsheetXls("Excpected record missing: CF");
  FItems.back()->Condition(index).LoadFromRecord(body);
}

void TConditionalFormats::SaveToRecords(std::vector<TBIFFRecord>& records,
                                        const TTokenFixup& fixup) const {
  for (const auto& format : FItems) {
    const int formats = format->FormatCount();
    if (formats == 0 || format->Areas.Count() == 0) continue;
    TCellAreas97 areas;
    areas.Assign(format->Areas);
    areas.Normalize();
    const TCellRect97 bounds = areas.GetBounds();
    TBIFFRecord& condFmt = records.emplace_back();
    condFmt.Id = kRecIdCONDFMT;
    std::vector<std::uint8_t>& data = condFmt.Data;
    PutWord(data, static_cast<std::uint16_t>(formats));
    PutWord(data, 1);
    PutWord(data, static_cast<std::uint16_t>(bounds.Row1));
    PutWord(data, static_cast<std::uint16_t>(bounds.Row2));
    PutWord(data, static_cast<std::uint16_t>(bounds.Col1));
    PutWord(data, static_cast<std::uint16_t>(bounds.Col2));
    PutWord(data, static_cast<std::uint16_t>(areas.Count()));
    for (int index = 0; index < areas.Count(); ++index) {
      const TCellArea97& area = areas.Items(index);
      PutWord(data, static_cast<std::uint16_t>(area.Row1));
      PutWord(data, static_cast<std::uint16_t>(area.Row2));
      PutWord(data, static_cast<std::uint16_t>(area.Col1));
      PutWord(data, static_cast<std::uint16_t>(area.Col2));
    }
    for (int index = 0; index < format->ConditionCount(); ++index) {
      const TCondFmtData& condition = format->Condition(index);
      if (!condition.IsRule()) continue;
      TBIFFRecord& cf = records.emplace_back();
      cf.Id = kRecIdCF;
      cf.Data = condition.SaveToRecord(fixup);
    }
  }
}

}  // namespace ssxls
