// Conditional formats made and changed on the xls side: the font, border and pattern blocks
// through their properties, the CF records they give, copies of formats, and the merged areas a
// copied block of cells takes along.
#include "spreadsheet/xls/BIFF_CondFmt5.h"
#include "spreadsheet/xls/BIFF_MergedCells5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"

#include <gtest/gtest.h>

#include <span>
#include <tuple>
#include <vector>

namespace ssxls {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes, lowest first. The top byte is widened to unsigned before its shift, since
// shifting it as an int could reach the sign bit, and at() throws when the record is too short.
std::uint32_t Long(const Bytes& data, std::size_t at) {
  return static_cast<std::uint32_t>(data.at(at) | data.at(at + 1) << 8 | data.at(at + 2) << 16) |
         static_cast<std::uint32_t>(data.at(at + 3)) << 24;
}

// The record a condition gives, read back into a new condition.
TCondFmtData RoundTrip(const TCondFmtData& condition) {
  // Only what the record carries survives, so the tests that use this check the saved bytes and
  // the reading of them together.
  const Bytes record = condition.SaveToRecord({});
  TCondFmtData read;
  read.LoadFromRecord(record);
  return read;
}

TEST(XLSCondFmt, FontPropertiesAndTheFlagsTheyLeave) {
  TCondFmtData condition;
  TCondFmtFont& font = condition.FmtFont();
  // A new condition has no format, and its font reads as height 0 and colour 64, the values that
  // stand for "not given".
  EXPECT_FALSE(condition.HasFormat());
  EXPECT_EQ(std::make_tuple(font.Height20(), font.Color(), font.Underline(), font.FontStyle()),
            std::make_tuple(0, 64, 0, std::uint8_t{0}));

  font.SetFontStyle(kCondFmtStrikeOut);
  EXPECT_TRUE(font.Assigned());
  font.SetHeight20(240);
  font.SetColor(10);
  font.SetUnderline(4);  // double accounting
  font.SetEscapment(1);
  const Bytes record = condition.SaveToRecord({});
  // The flags that tell which blocks follow are the 32-bit value at offset 6; bit 26 stands for
  // the font block.
  EXPECT_EQ(Long(record, 6) & (1u << 26), 1u << 26) << "the font block is announced";
  // The fixed part of the record is 12 bytes long, the size a condition without blocks is saved
  // with, and the font block comes first after it. The offsets added below count from the start of
  // that block.
  const std::size_t block = 12;
  EXPECT_EQ(Long(record, block + 64), 240u);
  EXPECT_EQ(Long(record, block + 68), 0x80u) << "strike-out, not italic";
  // The property and the record number underlines differently: 4 given to SetUnderline is stored
  // as 0x22. After reading, the font's Underline gives 4 again while the condition's own Underline
  // gives the stored 0x22.
  EXPECT_EQ(record.at(block + 76), 0x22) << "double accounting";
  EXPECT_EQ(Long(record, block + 80), 10u);
  // A set bit here means "not modified". 0x1A has 0x02 set, as neither bold nor italic was given,
  // and 0x80 clear, as strike-out was.
  EXPECT_EQ(Long(record, block + 88), 0x1Au) << "style still not modified, strike-out is";
  EXPECT_EQ(Long(record, block + 92), 0u);
  EXPECT_EQ(Long(record, block + 96), 0u);

  const TCondFmtData read = RoundTrip(condition);
  EXPECT_EQ(read.FmtFont().FontStyle(), kCondFmtStrikeOut);
  EXPECT_TRUE(read.StrikeOut());
  EXPECT_FALSE(read.Italic());
  EXPECT_EQ(read.Height20(), 240);
  EXPECT_EQ(read.FontColor(), 10);
  EXPECT_EQ(read.FmtFont().Underline(), 4);
  EXPECT_EQ(read.Underline(), 0x22);
  EXPECT_EQ(read.FmtFont().Escapment(), 1);

  // Bold and italic: both clear the style's not-modified bit; colour 64 and height 0 are "not
  // given" again.
  font.SetFontStyle(kCondFmtBold | kCondFmtItalic);
  // Setting a style replaces the one before, so strike-out is gone although nothing cleared it by
  // name.
  EXPECT_TRUE(condition.Bold());
  EXPECT_TRUE(condition.Italic());
  EXPECT_FALSE(condition.StrikeOut());
  font.SetColor(64);
  EXPECT_EQ(font.Color(), 64);
  // Height 0 outweighs the rest: bold and italic are still set at this point, yet the font no
  // longer counts as assigned.
  font.SetHeight20(0);
  EXPECT_FALSE(font.Assigned()) << "no height takes the font away";
}

TEST(XLSCondFmt, BorderLinesTakeTheirOwnBitsOnly) {
  TCondFmtData condition;
  TCondFmtBorder& border = condition.FmtBorder();
  // The colour is set before there is a line to carry it. It is kept, and appears in the record as
  // 12 once the top line gets a style below.
  border.SetTopColor(12);
  EXPECT_EQ(border.TopColor(), 12);
  EXPECT_EQ(border.BottomColor(), 64) << "the bottom colour stays";
  EXPECT_FALSE(condition.HasFormat()) << "a colour alone gives no line";
  EXPECT_TRUE(condition.SaveToRecord({}).size() == 12) << "no block is written";

  border.SetTopStyle(2);
  // The second style shows that the old bits are cleared first: 2 combined with 5 would read as 7.
  border.SetTopStyle(5);
  EXPECT_EQ(border.TopStyle(), 5) << "the last style only";
  // The three styles joined bit by bit give 0 only if each of them is 0.
  EXPECT_EQ(border.LeftStyle() | border.RightStyle() | border.BottomStyle(), 0);
  border.SetLeftStyle(1);
  border.SetLeftColor(70);
  EXPECT_EQ(border.LeftColor(), 64) << "colours above 64 read as 64";
  EXPECT_TRUE(border.Changed(TCondFmtBorder::blTop));
  EXPECT_TRUE(border.Changed(TCondFmtBorder::blLeft));
  EXPECT_FALSE(border.Changed(TCondFmtBorder::blBottom));

  const TCondFmtData read = RoundTrip(condition);
  // Read back, the lines go by number: 0 is the left one and 1 the top one, the two given a style
  // above. The other two stay unset.
  EXPECT_EQ(std::make_tuple(read.BorderFlag(0), read.BorderFlag(1), read.BorderFlag(2),
                            read.BorderFlag(3)),
            std::make_tuple(true, true, false, false));
  EXPECT_EQ(read.BorderStyle(1), 5);
  EXPECT_EQ(read.BorderColor(1), 12);
  EXPECT_EQ(read.BorderStyle(0), 1);

  // The colour 12 is still there, but a line counts as changed only while it has a style.
  border.SetTopStyle(0);
  EXPECT_FALSE(border.Changed(TCondFmtBorder::blTop)) << "style 0 takes the line away";
}

TEST(XLSCondFmt, PatternColoursZeroAndSixtyFourAreAutomatic) {
  TCondFmtData condition;
  TCondFmtPattern& pattern = condition.FmtPattern();
  struct TCase {
    int Value;
    int Read;
    bool Given;
  };
  // The order matters. 0 and 64 come after 13, so each must undo a colour given earlier, and 8
  // comes last because the round trip below expects the colours the loop leaves behind.
  const TCase cases[] = {{13, 13, true}, {0, 64, false}, {64, 64, false}, {8, 8, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    pattern.SetForeColor(c.Value);
    pattern.SetBackColor(c.Value);
    EXPECT_EQ(pattern.ForeColor(), c.Read);
    EXPECT_EQ(pattern.BackColor(), c.Read);
    EXPECT_EQ(pattern.Changed(TCondFmtPattern::ppForeColor), c.Given);
    EXPECT_EQ(pattern.Changed(TCondFmtPattern::ppBackColor), c.Given);
  }
  pattern.SetFillPattern(1);
  EXPECT_TRUE(pattern.Changed(TCondFmtPattern::ppPattern));
  const TCondFmtData read = RoundTrip(condition);
  EXPECT_EQ(std::make_tuple(read.FillPattern(), read.ForeColor(), read.BackColor()),
            std::make_tuple(1, 8, 8));
  pattern.SetFillPattern(0);
  EXPECT_FALSE(pattern.Changed(TCondFmtPattern::ppPattern));
}

TEST(XLSCondFmt, FormatsWithoutAFormattedConditionWriteNothingAndCopiesAreWhole) {
  TConditionalFormats formats;
  TConditionalFormat& plain = formats.Add();
  plain.Areas.AddArea(0, 0, 0, 9);
  plain.Condition1().FmtBorder().SetBottomColor(10);  // no line: no format
  // The reference is used again after the third format is added, so Add must not move the formats
  // already in the list.
  TConditionalFormat& bold = formats.Add();
  bold.Areas.AddArea(2, 1, 2, 3);
  bold.Condition1().SetCompOperator(coBetween);
  bold.Condition1().FmtFont().SetFontStyle(kCondFmtBold);
  bold.Condition2().FmtPattern().SetFillPattern(1);

  TConditionalFormat& copy = formats.Add();
  copy.Assign(bold);
  // Both columns change, so the area stays one column wide, now column 5. If Assign shared the
  // list, the area of the source would move from column 2 as well.
  copy.Areas.Items(0).Col1 = copy.Areas.Items(0).Col2 = 5;
  EXPECT_EQ(bold.Areas.Items(0).Col1, 2) << "the copy's areas are its own";
  EXPECT_EQ(copy.FormatCount(), 2);
  EXPECT_EQ(copy.Condition1().CompOperator(), coBetween);

  // Three formats are saved but only two appear: the first has nothing but a border colour, so it
  // gives neither a CONDFMT nor a CF. The other two give a CONDFMT each, followed by a CF for each
  // of their two conditions.
  std::vector<TBIFFRecord> records;
  formats.SaveToRecords(records, {});
  std::vector<std::uint16_t> ids;
  for (const TBIFFRecord& record : records) ids.push_back(record.Id);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{kRecIdCONDFMT, kRecIdCF, kRecIdCF, kRecIdCONDFMT,
                                             kRecIdCF, kRecIdCF}));
  EXPECT_EQ(records[0].Data.at(0), 2) << "two CF records follow";
}

TEST(XLSMergedCells, CopiedBlocksTakeWholeMergedAreasAlong) {
  TMergedCells merged;
  merged.AddArea(0, 0, 1, 1);      // A1:B2, in the copied block
  merged.AddArea(3, 0, 4, 0);      // D1:E1, half in it
  merged.AddArea(10, 10, 11, 11);  // far away
  merged.AddArea(250, 0, 255, 0);  // near the last column
  // The block is columns 0 to 3 of rows 0 to 1, moved five rows down. 3,0:4,0 is only half inside
  // it, but a merged area is copied whole and gives 3,5:4,5.
  merged.CopyAreas(0, 0, 3, 1, 0, 5);
  // Touching one cell of 250,0:255,0 is enough to copy it. Three columns on it would span 253 to
  // 258 and is cut at 255; ten columns on it would start at 260, so nothing is left to add.
  merged.CopyAreas(250, 0, 250, 0, 3, 0);   // goes past the last column: clipped
  merged.CopyAreas(250, 0, 250, 0, 10, 0);  // starts past it: dropped
  std::vector<std::tuple<int, int, int, int>> areas;
  for (int index = 0; index < merged.Count(); ++index) {
    const TCellArea97& area = merged.Items(index);
    areas.emplace_back(area.Col1, area.Row1, area.Col2, area.Row2);
  }
  // The originals keep their places and the copies follow in the order they were made.
  EXPECT_EQ(areas, (std::vector<std::tuple<int, int, int, int>>{{0, 0, 1, 1},
                                                                {3, 0, 4, 0},
                                                                {10, 10, 11, 11},
                                                                {250, 0, 255, 0},
                                                                {0, 5, 1, 6},
                                                                {3, 5, 4, 5},
                                                                {253, 0, 255, 0}}));
}

}  // namespace
}  // namespace ssxls
