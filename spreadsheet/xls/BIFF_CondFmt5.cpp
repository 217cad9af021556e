/*
 * Reads the CONDFMT and CF records of an xls sheet into conditional formats, gives access to their
 * fonts, borders, patterns and formulas, and writes them back. LoadCondFmt appends a format with
 * its ranges and the LoadCF calls after it fill that format's conditions, so a CONDFMT has to be
 * loaded before its CFs. A condition keeps its blocks as raw bytes that getters decode and setters
 * patch in place, beside flags for the parts that are given. SaveToRecord derives the flag word
 * and the choice of blocks from those flags. A record with other kinds of blocks is kept whole,
 * and its formulas alone are taken out.
 */
#include "spreadsheet/xls/BIFF_CondFmt5.h"

#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/BIFF_RecordBody5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <iterator>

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
// Indexed by TPart, as kBorderBits is by TLine. A set bit means not modified, so a part is given
// when its block is present and its bit is clear.
constexpr std::array<std::uint32_t, 3> kPatternBits = {1u << 16, 1u << 17, 1u << 18};
constexpr std::uint8_t kCompareCell = 1;
// The low 22 bits: they cover every bit of kBorderBits and kPatternBits and none of those that
// announce a block.
constexpr std::uint32_t kNothingModified = 0x3FFFFF;
constexpr int kConditionFormulaCapacity = 1024;

void PutLongAt(std::uint8_t* at, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

// The top byte is widened before its shift, since 0x80 or more moved up by 24 would not fit a
// signed int.
std::uint32_t LongAt(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) |
         static_cast<std::uint32_t>(at[3]) << 24;
}

// The two formulas lie back to back, so the second starts size1 bytes in. The fixup gets each one
// by itself; an empty fixup or formula is passed over.
void FixFormulas(std::uint8_t* tokens, std::size_t size1, std::size_t size2,
                 const TTokenFixup& fixup) {
  if (!fixup) return;
  if (size1 > 0) fixup(tokens, size1);
  if (size2 > 0) fixup(tokens + size1, size2);
}

}  // namespace

// --- Font block -------------------------------------------------------------------------------
// Offsets: height (64), options (68: bit 1 italic, bit 7 strike-out), weight (72), escapement
// (74), underline (76), colour (80), not-modified flags (88: bit 1 style, bit 7 strike-out),
// escapement not modified (92), underline not modified (96).

namespace {

constexpr std::size_t kFontHeight = 64;
constexpr std::size_t kFontOptions = 68;
constexpr std::size_t kFontWeight = 72;
constexpr std::size_t kFontEscapement = 74;
constexpr std::size_t kFontUnderline = 76;
constexpr std::size_t kFontColor = 80;
constexpr std::size_t kFontNotModified = 88;
constexpr std::size_t kFontEscapementKept = 92;
constexpr std::size_t kFontUnderlineKept = 96;
constexpr std::uint8_t kFontNothingModified = 0x9A;
constexpr std::uint8_t kUnderlineCodes[] = {0x00, 0x01, 0x02, 0x21, 0x22};
constexpr int kAutomaticColor = 64;

}  // namespace

// A font with nothing given: height and colour are all ones; style, escapement and underline carry
// not-modified marks. FAssigned stays false, so the block is not written until a setter or a load
// assigns it.
TCondFmtFont::TCondFmtFont() {
  PutLongAt(&FBlock[kFontHeight], 0xFFFFFFFF);  // height not given
  FBlock[kFontWeight] = 400 & 0xFF;             // normal weight
  FBlock[kFontWeight + 1] = 400 >> 8;
  PutLongAt(&FBlock[kFontColor], 0xFFFFFFFF);  // colour not given
  FBlock[kFontNotModified] = kFontNothingModified;
  FBlock[kFontEscapementKept] = 1;
  FBlock[kFontUnderlineKept] = 1;
  FBlock[116] = 1;
}

// The not-given mark 0xFFFFFFFF becomes -1 as a signed number, so the test for a positive height
// drops it along with 0.
int TCondFmtFont::Height20() const {
  const auto height = static_cast<std::int32_t>(LongAt(&FBlock[kFontHeight]));
  return FAssigned && height > 0 ? height : 0;
}

// FAssigned covers the whole font: height 0 after setting bold keeps the font block out of the
// record, though the bold bytes stay in FBlock.
void TCondFmtFont::SetHeight20(int value) {
  PutLongAt(&FBlock[kFontHeight], value == 0 ? 0xFFFFFFFF : static_cast<std::uint32_t>(value));
  FAssigned = value != 0;
}

// Reads the bare bytes, without regard to FAssigned or the not-modified flags; TCondFmtData::Bold,
// Italic and StrikeOut add those tests.
std::uint8_t TCondFmtFont::FontStyle() const {
  std::uint8_t style = 0;
  if ((FBlock[kFontWeight] | FBlock[kFontWeight + 1] << 8) >= 700) style |= kCondFmtBold;
  if ((FBlock[kFontOptions] & 0x02) != 0) style |= kCondFmtItalic;
  if ((FBlock[kFontOptions] & 0x80) != 0) style |= kCondFmtStrikeOut;
  return style;
}

// Starts from nothing modified and clears the mark of each style asked for. Bold and italic share
// bit 1: both together give options 0x02, flags 0x98 and weight 700 (0xBC, 0x02), while strike-out
// alone gives flags 0x1A. An unchanged style returns early, so setting 0 on a new font does not
// assign it.
void TCondFmtFont::SetFontStyle(std::uint8_t value) {
  if (value == FontStyle()) return;
  std::uint8_t options = 0;
  std::uint8_t notModified = kFontNothingModified;
  if ((value & kCondFmtItalic) != 0) {
    options = 0x02;
    notModified &= static_cast<std::uint8_t>(~0x02u);
  }
  if ((value & kCondFmtStrikeOut) != 0) {
    options |= 0x80;
    notModified &= static_cast<std::uint8_t>(~0x80u);
  }
  const int weight = (value & kCondFmtBold) != 0 ? 700 : 400;
  if (weight == 700) notModified &= static_cast<std::uint8_t>(~0x02u);
  PutLongAt(&FBlock[kFontOptions], options);
  PutLongAt(&FBlock[kFontNotModified], notModified);
  FBlock[kFontWeight] = static_cast<std::uint8_t>(weight);
  FBlock[kFontWeight + 1] = static_cast<std::uint8_t>(weight >> 8);
  FAssigned = true;
}

int TCondFmtFont::Escapment() const {
  return FBlock[kFontEscapement] | FBlock[kFontEscapement + 1] << 8;
}

void TCondFmtFont::SetEscapment(int value) {
  if (value == Escapment()) return;
  FBlock[kFontEscapement] = static_cast<std::uint8_t>(value);
  FBlock[kFontEscapement + 1] = static_cast<std::uint8_t>(value >> 8);
  PutLongAt(&FBlock[kFontEscapementKept], 0);
  FAssigned = true;
}

// Gives the position in kUnderlineCodes, so a stored 0x21 reads as 3; a code outside the table
// reads as 0.
int TCondFmtFont::Underline() const {
  const auto* found =
      std::find(std::begin(kUnderlineCodes), std::end(kUnderlineCodes), FBlock[kFontUnderline]);
  return found == std::end(kUnderlineCodes) ? 0
                                            : static_cast<int>(found - std::begin(kUnderlineCodes));
}

void TCondFmtFont::SetUnderline(int value) {
  if (value == Underline() || value < 0 || value >= static_cast<int>(std::size(kUnderlineCodes)))
    return;
  FBlock[kFontUnderline] = kUnderlineCodes[value];
  PutLongAt(&FBlock[kFontUnderlineKept], 0);
  FAssigned = true;
}

int TCondFmtFont::Color() const {
  const std::uint32_t color = LongAt(&FBlock[kFontColor]);
  return !FAssigned || color == 0xFFFFFFFF ? kAutomaticColor : static_cast<int>(color & 0x7F);
}

// Compares the stored long words rather than Color(), which reports 64 for any unassigned font. 64
// is stored as all ones; other values keep their low 7 bits.
void TCondFmtFont::SetColor(int value) {
  const std::uint32_t before = LongAt(&FBlock[kFontColor]);
  const std::uint32_t stored =
      value == kAutomaticColor ? 0xFFFFFFFF : static_cast<std::uint32_t>(value) & 0x7F;
  PutLongAt(&FBlock[kFontColor], stored);
  if (stored != before) FAssigned = true;
}

// --- Border block -----------------------------------------------------------------------------
// The line styles in 4 bits each (left, right, top, bottom) in the first word; the colours in 7
// bits each from byte 2: left, right, then from byte 4 top and bottom.

namespace {

// Indexed by TLine, whose order left, top, right, bottom differs from the block's left, right,
// top, bottom; hence 8 for top and 4 for right.
constexpr int kStyleShift[4] = {0, 8, 4, 12};   // left, top, right, bottom
constexpr int kColorShift[4] = {16, 0, 23, 7};  // in the first or the second long word
constexpr std::size_t kColorWord[4] = {0, 4, 0, 4};

}  // namespace

TCondFmtBorder::TCondFmtBorder() {
  // The write starts at byte 2 and runs into the second long word. Bytes 2-3 and 4-5 each hold
  // 0x2040, which is 64 in bits 0-6 and 64 again in bits 7-13.
  PutLongAt(&FBlock[2], 0x20402040);  // all four colours 64
}

int TCondFmtBorder::Style(TLine line) const {
  return static_cast<int>(LongAt(&FBlock[0]) >> kStyleShift[line & 3] & 0xF);
}

// Patches the line's 4 bits and keeps the other styles and the left and right colours, which share
// this long word. A style of 0 takes the line back; with no line given the border block is not
// written.
void TCondFmtBorder::SetStyle(TLine line, int value) {
  if (value == Style(line)) return;
  const std::uint32_t mask = 0xFu << kStyleShift[line & 3];
  const std::uint32_t word = (LongAt(&FBlock[0]) & ~mask) |
                             (static_cast<std::uint32_t>(value & 0xF) << kStyleShift[line & 3]);
  PutLongAt(&FBlock[0], word);
  FChanged.at(line) = value != 0;
}

int TCondFmtBorder::Color(TLine line) const {
  const int color =
      static_cast<int>(LongAt(&FBlock[kColorWord[line & 3]]) >> kColorShift[line & 3] & 0x7F);
  return color >= kAutomaticColor ? kAutomaticColor : color;
}

void TCondFmtBorder::SetColor(TLine line, int value) {
  if (value == Color(line)) return;
  const std::size_t at = kColorWord[line & 3];
  const std::uint32_t mask = 0x7Fu << kColorShift[line & 3];
  PutLongAt(&FBlock[at], (LongAt(&FBlock[at]) & ~mask) |
                             (static_cast<std::uint32_t>(value & 0x7F) << kColorShift[line & 3]));
}

bool TCondFmtBorder::AnyChanged() const {
  return std::find(FChanged.begin(), FChanged.end(), true) != FChanged.end();
}

// --- Pattern block ----------------------------------------------------------------------------
// The fill pattern in bits 10-15 of the first word; the back colour in bits 0-6 and the fore
// colour in bits 7-13 of the second.

int TCondFmtPattern::FillPattern() const {
  return (FBlock[0] | FBlock[1] << 8) >> 10;
}

// Keeps the low 10 bits of the word. Pattern 1 over an empty block gives 0x0400, stored as 0x00,
// 0x04.
void TCondFmtPattern::SetFillPattern(int value) {
  const int word = ((FBlock[0] | FBlock[1] << 8) & 0x03FF) | (value & 0x3F) << 10;
  FBlock[0] = static_cast<std::uint8_t>(word);
  FBlock[1] = static_cast<std::uint8_t>(word >> 8);
  FChanged[ppPattern] = value != 0;
}

namespace {

int PatternColor(const std::array<std::uint8_t, TCondFmtPattern::kSize>& block, int shift) {
  const int color = ((block[2] | block[3] << 8) >> shift) & 0x7F;
  return color == 0 || color > kAutomaticColor ? kAutomaticColor : color;
}

// Clears the 7-bit field, then fills it unless the value is 0 or 64; the 0 left behind is what
// PatternColor reads as automatic. The fore colour straddles both bytes: 11 shifted by 7 is
// 0x0580, so byte 2 gets its top bit and byte 3 gets 0x05.
void SetPatternColor(std::array<std::uint8_t, TCondFmtPattern::kSize>& block, int shift, int value,
                     bool& changed) {
  int word = (block[2] | block[3] << 8) & ~(0x7F << shift);
  changed = value != 0 && value != kAutomaticColor;
  if (changed) word |= (value & 0x7F) << shift;
  block[2] = static_cast<std::uint8_t>(word);
  block[3] = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace

int TCondFmtPattern::BackColor() const {
  return PatternColor(FBlock, 0);
}

void TCondFmtPattern::SetBackColor(int value) {
  SetPatternColor(FBlock, 0, value, FChanged[ppBackColor]);
}

int TCondFmtPattern::ForeColor() const {
  return PatternColor(FBlock, 7);
}

void TCondFmtPattern::SetForeColor(int value) {
  SetPatternColor(FBlock, 7, value, FChanged[ppForeColor]);
}

bool TCondFmtPattern::AnyChanged() const {
  return std::find(FChanged.begin(), FChanged.end(), true) != FChanged.end();
}

// --- Conditions -------------------------------------------------------------------------------

TCondFmtData::TCondFmtData() {
  // The head holds the type, the operator, two 16-bit formula sizes, the flag word from byte 6 and
  // two bytes that are carried along.
  FHead[0] = kCompareCell;
  FHead[1] = coEqual;
  PutLongAt(&FHead[6], kNothingModified);
}

// The flag word as constructed or loaded. Setters do not touch it; SaveToRecord brings it up to
// date in the copy it writes.
std::uint32_t TCondFmtData::Flags() const {
  return LongAt(&FHead[6]);
}

// Takes the record apart in stored order: head, font, border, pattern, formulas. The reads advance
// through the body, so they must keep this order and skip a block whose flag is clear.
void TCondFmtData::LoadFromRecord(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "CF");
  const std::vector<std::uint8_t> head = body.Bytes(FHead.size());
  std::copy(head.begin(), head.end(), FHead.begin());
  const std::uint32_t flags = Flags();
  const std::size_t size1 = static_cast<std::size_t>(FHead[2] | FHead[3] << 8);
  const std::size_t size2 = static_cast<std::size_t>(FHead[4] | FHead[5] << 8);
  FRawBody.clear();
  // Other blocks would shift the known ones, so none is parsed. FRawBody keeps the whole record
  // and, being non-empty, marks this case in the tests below.
  if ((flags & kOtherBlocks) != 0) {
    // The formulas end the record whatever blocks come before them.
    if (size1 + size2 > body.Left()) body.Fail();
    FRawBody.assign(data.begin(), data.end());
    // The size test has to come first, since this unsigned difference would wrap if the formulas
    // claimed more than the record holds. With 100 bytes and sizes 5 and 3, reading goes on at
    // offset 92.
    body.Seek(data.size() - size1 - size2);
  }
  FFont.SetAssigned((flags & kHasFont) != 0);
  if (FRawBody.empty() && FFont.Assigned()) {
    const std::vector<std::uint8_t> font = body.Bytes(kFontSize);
    std::copy(font.begin(), font.end(), FFont.Block().begin());
  }
  const bool border = (flags & kHasBorder) != 0;
  // Without the border block all four lines come out as not given, whatever their bits say.
  for (std::size_t line = 0; line < 4; ++line)
    FBorder.SetChanged(static_cast<TCondFmtBorder::TLine>(line),
                       border && (flags & kBorderBits[line]) == 0);
  if (FRawBody.empty() && border) {
    const std::vector<std::uint8_t> block = body.Bytes(kBorderSize);
    std::copy(block.begin(), block.end(), FBorder.Block().begin());
  }
  const bool pattern = (flags & kHasPattern) != 0;
  for (std::size_t part = 0; part < 3; ++part)
    FPattern.SetChanged(static_cast<TCondFmtPattern::TPart>(part),
                        pattern && (flags & kPatternBits[part]) == 0);
  if (FRawBody.empty() && pattern) {
    const std::vector<std::uint8_t> block = body.Bytes(kPatternSize);
    std::copy(block.begin(), block.end(), FPattern.Block().begin());
  }
  FFormula1 = body.Bytes(size1);
  FFormula2 = body.Bytes(size2);
  // Makes IsRule true even for a condition without a format, so that it is counted and written
  // again.
  FRead = true;
}

bool TCondFmtData::StyleModified() const {
  return FFont.Assigned() && (FFont.Block()[kFontNotModified] & 0x02) == 0;
}

bool TCondFmtData::Bold() const {
  return StyleModified() && (FFont.FontStyle() & kCondFmtBold) != 0;
}

bool TCondFmtData::Italic() const {
  return StyleModified() && (FFont.FontStyle() & kCondFmtItalic) != 0;
}

bool TCondFmtData::StrikeOut() const {
  return FFont.Assigned() && (FFont.Block()[kFontNotModified] & 0x80) == 0 &&
         (FFont.FontStyle() & kCondFmtStrikeOut) != 0;
}

// Returns the stored code, not the table position that TCondFmtFont::Underline gives: double
// accounting is 0x22 here and 4 there.
std::uint8_t TCondFmtData::Underline() const {
  return FFont.Assigned() && LongAt(&FFont.Block()[kFontUnderlineKept]) == 0
             ? FFont.Block()[kFontUnderline]
             : 0;
}

std::string TCondFmtData::Formula1Text(const TFormulaHandler& handler, int col, int row) const {
  return FFormula1.empty() ? std::string() : handler.DecodeFormula(FFormula1, col, row);
}

std::string TCondFmtData::Formula2Text(const TFormulaHandler& handler, int col, int row) const {
  return FFormula2.empty() ? std::string() : handler.DecodeFormula(FFormula2, col, row);
}

namespace {

// Encodes the text first, then rebases its relative references to the cell (col, row). Empty text
// gives no tokens, which means no formula.
std::vector<std::uint8_t> CompileConditionFormula(const std::string& text, TFormulaHandler& handler,
                                                  int col, int row) {
  if (text.empty()) return {};
  std::vector<std::uint8_t> tokens = handler.EncodeFormula(text, 0, kConditionFormulaCapacity);
  RelativeToOrigin(tokens, col, row);
  return tokens;
}

}  // namespace

// If the encoder raises, the assignment is not reached and the previous formula stays.
void TCondFmtData::SetFormula1(const std::string& text, TFormulaHandler& handler, int col,
                               int row) {
  FFormula1 = CompileConditionFormula(text, handler, col, row);
}

void TCondFmtData::SetFormula2(const std::string& text, TFormulaHandler& handler, int col,
                               int row) {
  FFormula2 = CompileConditionFormula(text, handler, col, row);
}

bool TCondFmtData::HasFormat() const {
  return !FRawBody.empty() || FFont.Assigned() || FBorder.AnyChanged() || FPattern.AnyChanged();
}

std::vector<std::uint8_t> TCondFmtData::SaveToRecord(const TTokenFixup& fixup) const {
  if (!FRawBody.empty()) {
    std::vector<std::uint8_t> data = FRawBody;
    const std::size_t formulas = FFormula1.size() + FFormula2.size();
    FixFormulas(data.data() + data.size() - formulas, FFormula1.size(), FFormula2.size(), fixup);
    return data;
  }
  // The presence bits are dropped and set again from the state of the blocks. For a new condition
  // with just a fill pattern, 0x3FFFFF gains bit 29 and loses bit 16, giving 0x203EFFFF.
  std::uint32_t flags = Flags() & ~(kHasFont | kHasBorder | kHasPattern);
  if (FFont.Assigned()) flags |= kHasFont;
  const bool border = FBorder.AnyChanged();
  if (border) {
    flags |= kHasBorder;
    for (std::size_t line = 0; line < 4; ++line) {
      if (FBorder.Changed(static_cast<TCondFmtBorder::TLine>(line)))
        flags &= ~kBorderBits[line];
      else
        flags |= kBorderBits[line];
    }
  }
  const bool pattern = FPattern.AnyChanged();
  if (pattern) {
    flags |= kHasPattern;
    for (std::size_t part = 0; part < 3; ++part) {
      if (FPattern.Changed(static_cast<TCondFmtPattern::TPart>(part)))
        flags &= ~kPatternBits[part];
      else
        flags |= kPatternBits[part];
    }
  }
  std::vector<std::uint8_t> data(FHead.begin(), FHead.end());
  // The sizes come from the token lists, because FHead still holds the old ones after a formula is
  // set.
  data[2] = static_cast<std::uint8_t>(FFormula1.size());
  data[3] = static_cast<std::uint8_t>(FFormula1.size() >> 8);
  data[4] = static_cast<std::uint8_t>(FFormula2.size());
  data[5] = static_cast<std::uint8_t>(FFormula2.size() >> 8);
  PutLongAt(&data[6], flags);
  // The blocks must go out in the order LoadFromRecord reads them, each under the same test that
  // set its presence bit.
  if (FFont.Assigned()) data.insert(data.end(), FFont.Block().begin(), FFont.Block().end());
  if (border) data.insert(data.end(), FBorder.Block().begin(), FBorder.Block().end());
  if (pattern) data.insert(data.end(), FPattern.Block().begin(), FPattern.Block().end());
  // Kept as an offset because the inserts may move the buffer; the pointer for the fixup is taken
  // after them.
  const std::size_t at = data.size();
  data.insert(data.end(), FFormula1.begin(), FFormula1.end());
  data.insert(data.end(), FFormula2.begin(), FFormula2.end());
  FixFormulas(data.data() + at, FFormula1.size(), FFormula2.size(), fixup);
  return data;
}

void TConditionalFormat::Assign(const TConditionalFormat& source) {
  FConditions = source.FConditions;
  Areas.Assign(source.Areas);
}

// SaveToRecords writes this count into the CONDFMT record and then one CF for each condition that
// passes the same test, so the two must stay in step.
int TConditionalFormat::FormatCount() const {
  return static_cast<int>(std::count_if(FConditions.begin(), FConditions.end(),
                                        [](const TCondFmtData& data) { return data.IsRule(); }));
}

TConditionalFormat& TConditionalFormats::Add() {
  // Each format is a heap object of its own, so references handed out stay valid while FItems
  // grows.
  return *FItems.emplace_back(std::make_unique<TConditionalFormat>());
}

int TConditionalFormats::LoadCondFmt(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "CONDFMT");
  const std::uint16_t count = body.Word();
  // Passes over the word after the count and the bounding range; SaveToRecords works the bounds
  // out afresh.
  body.Seek(12);
  const std::uint16_t ranges = body.Word();
  // Each range takes 8 bytes, and the list is tested as a whole before Add: 3 ranges need 24 bytes
  // after offset 14.
  if (static_cast<std::size_t>(ranges) * 8 > body.Left()) body.Fail();
  TConditionalFormat& format = Add();
  // Can only enlarge the list: a count of 1 leaves the three default conditions, 5 makes five.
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

// Loads into the format added last. The index counts from 0 within it, and Condition throws when
// it is not below ConditionCount.
void TConditionalFormats::LoadCF(std::span<const std::uint8_t> body, int index) {
  if (FItems.empty()) throw ESpreadsheetXls("Excpected record missing: CF");
  FItems.back()->Condition(index).LoadFromRecord(body);
}

void TConditionalFormats::SaveToRecords(std::vector<TBIFFRecord>& records,
                                        const TTokenFixup& fixup) const {
  for (const auto& format : FItems) {
    const int formats = format->FormatCount();
    if (formats == 0 || format->Areas.Count() == 0) continue;
    // Normalizing a copy leaves the format's own areas as they are. It must precede GetBounds,
    // which looks for the smallest first and the largest last corner.
    TCellAreas97 areas;
    areas.Assign(format->Areas);
    areas.Normalize();
    const TCellRect97 bounds = areas.GetBounds();
    // This reference and data point into records and may dangle once a CF is appended, so the
    // CONDFMT must be complete before the loop over the conditions.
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
