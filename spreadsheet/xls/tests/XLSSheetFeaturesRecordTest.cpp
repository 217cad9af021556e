// Validations, conditional formats and the autofilter of an xls sheet: their records read into
// the sheet's collections and written back from them, records that claim more than they hold,
// and what a read then written workbook carries.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_SheetData5.h"
#include "spreadsheet/xls/tests/WorkbookFile.h"

#include "platform/CompoundFile.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ssxls {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes out;
  for (const std::uint32_t word : words) Put16(out, word);
  return out;
}

Bytes Rec(std::uint16_t id, const Bytes& data = {}) {
  Bytes out;
  Put16(out, id);
  Put16(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An 8-bit DV text.
Bytes Text8(const std::string& text) {
  Bytes out;
  Put16(out, static_cast<std::uint32_t>(text.size()));
  out.push_back(0);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// A DV body: a whole-number validation between 1 and 10 on B2:B5 and D1, with the IME-mode
// bits 10-17 set, which nothing but the option word keeps.
Bytes DvBody() {
  Bytes out;
  Put32(out, 0x000C0000 | 0x100 | 0x1 | (0x3u << 10) | (0x0u << 20));
  for (const char* text : {"Title", "", "Enter 1 to 10", "Bad"}) out = Cat({out, Text8(text)});
  out = Cat({out, Words({3, 0}), Bytes{0x1E, 1, 0}, Words({3, 0}), Bytes{0x1E, 10, 0}});
  out = Cat({out, Words({2, 1, 4, 1, 1, 0, 0, 3, 3})});
  return out;
}

Bytes DvalBody(std::uint32_t count) {
  Bytes out = Words({0, 0, 0, 0, 0});
  Put32(out, 0xFFFFFFFF);
  Put32(out, count);
  return out;
}

// CONDFMT over A1:A7 and C2:C3 and its CF records.
Bytes CondFmtBody(std::uint16_t count) {
  return Words({count, 1, 0, 6, 0, 2, 2, 0, 6, 0, 0, 1, 2, 2, 2});
}

// A cell-value CF "greater than 3" with a pattern block (fore colour set) and, when asked, a
// border block whose lines are all marked not modified.
Bytes CfBody(bool idleBorder) {
  std::uint32_t flags = 0x3FFFFF & ~(1u << 18);
  flags |= 1u << 29;
  if (idleBorder) flags |= 1u << 28;
  Bytes out = {1, 5};
  Put16(out, 3);
  Put16(out, 0);
  Put32(out, flags);
  Put16(out, 0);
  if (idleBorder) out = Cat({out, Bytes(8, 0)});
  out = Cat({out, Words({0x0400, 0x000A << 7}), Bytes{0x1E, 3, 0}});
  return out;
}

// An AUTOFILTER of one column with two text conditions.
Bytes AutoFilterBody(std::uint16_t column) {
  Bytes out = Words({column, 0});
  Bytes doper1 = {6, 2, 0, 0, 0, 0, 2, 0, 0, 0};
  Bytes doper2 = {6, 5, 0, 0, 0, 0, 3, 0, 0, 0};
  return Cat({out, doper1, doper2, Bytes{0, 'a', 'b'}, Bytes{0, 'x', 'y', 'z'}});
}

Bytes Bof(std::uint16_t type) {
  return Rec(0x0809, Words({0x0600, type, 0, 1996, 0, 0, 6, 0}));
}

Bytes Workbook(const Bytes& globalsExtra, const Bytes& sheetBody) {
  Bytes boundSheet = {0, 0, 0, 0, 0, 0, 4, 0, 'D', 'a', 't', 'a'};
  Bytes stream = Cat({Bof(0x0005), globalsExtra, Rec(0x0085, boundSheet), Rec(kRecIdEOF),
                      Bof(0x0010), sheetBody, Rec(kRecIdEOF)});
  return testfiles::WorkbookFile(std::move(stream));
}

using Records = std::vector<std::pair<std::uint16_t, Bytes>>;

// The records of the first worksheet of a written workbook.
Records SheetRecords(const Bytes& file) {
  const platform::TCompoundFile compound = platform::TCompoundFile::Open(file);
  const Bytes& stream = compound.Root().Find("Workbook")->Bytes();
  Records records;
  int bofs = 0;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const auto id = static_cast<std::uint16_t>(stream[at] | stream[at + 1] << 8);
    const std::size_t length = static_cast<std::size_t>(stream[at + 2] | stream[at + 3] << 8);
    const Bytes body(stream.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    at += 4 + length;
    if (id == 0x0809) ++bofs;
    if (bofs == 2) records.emplace_back(id, body);
    if (bofs == 2 && id == kRecIdEOF) break;
  }
  return records;
}

std::vector<std::uint16_t> Ids(const Records& records) {
  std::vector<std::uint16_t> ids;
  for (const auto& record : records) ids.push_back(record.first);
  return ids;
}

const Bytes* Find(const Records& records, std::uint16_t id, int nth = 0) {
  for (const auto& record : records)
    if (record.first == id && nth-- == 0) return &record.second;
  return nullptr;
}

class XlsSheetFeatureRecords : public testing::Test {
 protected:
  void Load(const Bytes& sheetBody) {
    ssruntime::TMemoryStream stream;
    const Bytes bytes = Workbook({}, sheetBody);
    stream.WriteBuffer(bytes.data(), bytes.size());
    stream.SetPosition(0);
    FDocument.LoadFromStream(&stream);
  }
  Bytes Save() {
    ssruntime::TMemoryStream stream;
    FDocument.SaveToStream(&stream);
    Bytes bytes(static_cast<std::size_t>(stream.Size()));
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
  }
  // The message of the read's failure; empty when it read.
  std::string LoadError(const Bytes& sheetBody) {
    try {
      Load(sheetBody);
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }
  TSheet& Sheet() { return FDocument.Sheets().GetSheet(0); }

  sscore::TTessaroon5 FComponent;
  TBIFF5 FDocument{FComponent.GetManager()};
};

TEST_F(XlsSheetFeatureRecords, ReadIntoTheSheetAndWrittenBackInTheirPlaces) {
  const Bytes sheet =
      Cat({Rec(0x0055, Words({8})), Rec(0x009B), Rec(0x009D, Words({4})),
           Rec(0x009E, AutoFilterBody(3)), Rec(0x0200, Bytes(14, 0)), Rec(0x023E, Bytes(18, 0)),
           Rec(0x01B0, CondFmtBody(1)), Rec(0x01B1, CfBody(false)), Rec(0x01B2, DvalBody(1)),
           Rec(0x01BE, DvBody())});
  Load(sheet);

  TAutoFilters& filters = Sheet().AutoFilters;
  ASSERT_EQ(filters.Count(), 4);
  EXPECT_EQ(filters.GetItems(0), nullptr);
  EXPECT_EQ(filters.GetItems(2), nullptr);
  ASSERT_NE(filters.GetItems(3), nullptr);
  // The second text is read from just after the first one's flag and characters.
  EXPECT_EQ(filters.GetItems(3)->Conditions[0].Text, "ab");
  EXPECT_EQ(filters.GetItems(3)->Conditions[1].Text, "xyz");
  EXPECT_EQ(filters.GetItems(3)->Conditions[1].Operator, 5);

  ASSERT_EQ(Sheet().Validations.Count(), 1);
  const TDataValidation& validation = Sheet().Validations.GetDataValidation(0);
  EXPECT_EQ(validation.GetValidationType(), vtInteger);
  EXPECT_EQ(validation.InputTitle, "Title");
  EXPECT_EQ(validation.ErrorTitle, "");
  EXPECT_EQ(validation.InputMsg, "Enter 1 to 10");
  EXPECT_EQ(validation.Formula2(), (Bytes{0x1E, 10, 0}));
  ASSERT_EQ(validation.Areas.Count(), 2);
  EXPECT_EQ(validation.Areas.Items(0).Row2, 4);
  EXPECT_EQ(validation.Areas.Items(1).Col2, 3);
  ASSERT_EQ(Sheet().ConditionalFormats.Count(), 1);
  EXPECT_EQ(Sheet().ConditionalFormats.GetItems(0).FormatCount(), 1);

  const Records written = SheetRecords(Save());
  const std::vector<std::uint16_t> ids = Ids(written);
  const auto at = [&](std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
  };
  // Autofilter right after DEFCOLWIDTH; the conditional formats before the validations, both
  // after the window.
  ASSERT_LT(at(0x009E), static_cast<long>(ids.size()));
  EXPECT_EQ(at(0x009B), at(0x0055) + 1);
  EXPECT_EQ(at(0x009D), at(0x0055) + 2);
  EXPECT_EQ(at(0x009E), at(0x0055) + 3);
  EXPECT_LT(at(0x023E), at(0x01B0));
  EXPECT_EQ(at(0x01B1), at(0x01B0) + 1);
  EXPECT_LT(at(0x01B1), at(0x01B2));
  EXPECT_EQ(at(0x01BE), at(0x01B2) + 1);
  EXPECT_EQ(*Find(written, 0x009D), Words({4}));
  // The CF as read; the DV with its option word, IME bits included, and its tokens and ranges.
  EXPECT_EQ(*Find(written, 0x01B1), CfBody(false));
  EXPECT_EQ(*Find(written, 0x01B2), DvalBody(1));
  const Bytes& dv = *Find(written, 0x01BE);
  const Bytes read = DvBody();
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + 4, dv.begin()));
  EXPECT_TRUE(std::equal(read.end() - 32, read.end(), dv.end() - 32));
  // An empty text goes out as one 8-bit zero character.
  const Bytes title = {5, 0, 1, 'T', 0, 'i', 0, 't', 0, 'l', 0, 'e', 0, 1, 0, 0, 0};
  EXPECT_TRUE(std::equal(title.begin(), title.end(), dv.begin() + 4));
}

// Later editions give one range more than three conditions, and a condition may come without
// any format (a formula alone): every CF read is written back, none of its ranges lost.
TEST_F(XlsSheetFeatureRecords, EveryConditionReadIsWrittenBack) {
  Bytes bare = {2, 0};  // a formula condition: ptgBool TRUE, no format blocks
  Put16(bare, 2);
  Put16(bare, 0);
  Put32(bare, 0);
  Put16(bare, 0);
  bare = Cat({bare, Bytes{0x1D, 1}});
  Bytes sheet = Rec(0x0200, Bytes(14, 0));
  for (const std::uint16_t count : {5, 1}) {
    sheet = Cat({sheet, Rec(0x01B0, CondFmtBody(count))});
    for (std::uint16_t index = 0; index < count; ++index)
      sheet = Cat({sheet, Rec(0x01B1, index % 2 == 0 ? bare : CfBody(false))});
  }
  Load(sheet);
  ASSERT_EQ(Sheet().ConditionalFormats.Count(), 2);
  EXPECT_EQ(Sheet().ConditionalFormats.GetItems(0).FormatCount(), 5);
  EXPECT_EQ(Sheet().ConditionalFormats.GetItems(1).FormatCount(), 1);

  const Records written = SheetRecords(Save());
  std::vector<std::string> conditions;
  for (const auto& record : written) {
    if (record.first == 0x01B0)
      conditions.push_back("CONDFMT " + std::to_string(record.second[0]) + " ranges " +
                           std::to_string(record.second[12]));
    if (record.first == 0x01B1) conditions.push_back(record.second == bare ? "bare" : "pattern");
  }
  EXPECT_THAT(conditions, testing::ElementsAre("CONDFMT 5 ranges 2", "bare", "pattern", "bare",
                                               "pattern", "bare", "CONDFMT 1 ranges 2", "bare"));
}

// A list validation whose items are an array constant, as gnumeric writes it: the values follow
// the tokens, which the token count leaves out. They are read with their formula, not as the
// second formula and the ranges, and written back after the tokens again.
TEST_F(XlsSheetFeatureRecords, ValidationListAsArrayConstantKeepsItsCells) {
  Bytes dv;
  Put32(dv, 0x00080103);
  for (int text = 0; text < 4; ++text) dv = Cat({dv, Bytes{0, 0, 0}});
  const Bytes formula = Cat({Words({8, 0}), Bytes{0x60, 2, 0, 0, 0, 0, 0, 0}});
  const Bytes values = Cat({Bytes{2, 0, 0}, Bytes{2, 5, 0, 0, 'a', 'p', 'p', 'l', 'e'},
                            Bytes{2, 4, 0, 0, 'p', 'e', 'a', 'r'}, Bytes{1}, Bytes(8, 0)});
  const Bytes tail = Cat({formula, values, Words({0, 0}), Words({2, 1, 4, 1, 1, 6, 6, 3, 3})});
  dv = Cat({dv, tail});
  Load(Cat({Rec(0x0200, Bytes(14, 0)), Rec(0x01B2, DvalBody(1)), Rec(0x01BE, dv)}));
  ASSERT_EQ(Sheet().Validations.Count(), 1);
  const TDataValidation& validation = Sheet().Validations.GetDataValidation(0);
  EXPECT_EQ(validation.Formula1(), (Bytes{0x60, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(validation.Formula2().empty());
  ASSERT_EQ(validation.Areas.Count(), 2);
  EXPECT_EQ(validation.Areas.Items(1).Row1, 6);

  const Records written = SheetRecords(Save());
  const Bytes* back = Find(written, 0x01BE);
  ASSERT_NE(back, nullptr);
  ASSERT_GE(back->size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), back->end() - static_cast<long>(tail.size())));
}

TEST_F(XlsSheetFeatureRecords, AutofilterWithoutCriteriaKeepsItsInfoRecord) {
  Load(Cat({Rec(0x0055, Words({8})), Rec(0x009D, Words({3})), Rec(0x0200, Bytes(14, 0))}));
  const Records written = SheetRecords(Save());
  ASSERT_NE(Find(written, 0x009D), nullptr);
  EXPECT_EQ(*Find(written, 0x009D), Words({3}));
  EXPECT_EQ(Find(written, 0x009B), nullptr);
  EXPECT_EQ(Find(written, 0x009E), nullptr);
}

TEST_F(XlsSheetFeatureRecords, ConditionWithUntouchedBorderWritesNoBorderBlock) {
  Load(Cat({Rec(0x0200, Bytes(14, 0)), Rec(0x01B0, CondFmtBody(1)), Rec(0x01B1, CfBody(true))}));
  const Records written = SheetRecords(Save());
  ASSERT_NE(Find(written, 0x01B1), nullptr);
  // Without its block the flag word must not announce one.
  EXPECT_EQ(*Find(written, 0x01B1), CfBody(false));
}

TEST_F(XlsSheetFeatureRecords, RecordsClaimingMoreThanTheyHoldAreRefused) {
  Bytes longText = DvBody();
  longText[4] = 200;  // the first title's count
  Bytes longFormula = DvBody();
  const std::size_t formulaAt = 4 + 8 + 3 + 16 + 6;
  longFormula[formulaAt] = 0xFF;
  Bytes manyRanges = DvBody();
  manyRanges[manyRanges.size() - 18] = 50;
  Bytes badFlag = DvBody();
  badFlag[6] = 2;
  Bytes cfFormula = CfBody(false);
  cfFormula[2] = 40;
  Bytes condRanges = CondFmtBody(1);
  condRanges[12] = 9;
  Bytes filterText = AutoFilterBody(0);
  filterText[4 + 6] = 80;
  const Bytes noCf = Rec(0x0200, Bytes(14, 0));
  struct TCase {
    const char* What;
    Bytes Sheet;
    const char* Message;
  };
  const TCase cases[] = {
      {"DV text", Cat({Rec(0x01B2, DvalBody(1)), Rec(0x01BE, longText)}),
       "Record DV is shorter than its contents"},
      {"DV formula", Cat({Rec(0x01B2, DvalBody(1)), Rec(0x01BE, longFormula)}),
       "Record DV is shorter than its contents"},
      {"DV ranges", Rec(0x01BE, manyRanges), "Record DV is shorter than its contents"},
      {"DV string flag", Rec(0x01BE, badFlag), "Unhandled string in DV"},
      {"DVAL short", Rec(0x01B2, Bytes(10, 0)), "Record DVAL is shorter than its contents"},
      {"DVAL count", Cat({Rec(0x01B2, DvalBody(2)), Rec(0x01BE, DvBody()), noCf}),
       "Excpected record missing: DV"},
      {"CF formula", Cat({Rec(0x01B0, CondFmtBody(1)), Rec(0x01B1, cfFormula)}),
       "Record CF is shorter than its contents"},
      {"CONDFMT ranges", Rec(0x01B0, condRanges), "Record CONDFMT is shorter than its contents"},
      {"CONDFMT four", Cat({Rec(0x01B0, CondFmtBody(4)), Rec(0x01B1, CfBody(false)), noCf}),
       "Excpected record missing: CF"},
      {"CONDFMT no CF", Cat({Rec(0x01B0, CondFmtBody(2)), Rec(0x01B1, CfBody(false)), noCf}),
       "Excpected record missing: CF"},
      {"AUTOFILTER text", Rec(0x009E, filterText),
       "Record AUTOFILTER is shorter than its contents"},
      {"AUTOFILTER column", Rec(0x009E, AutoFilterBody(300)), "Bad column in AUTOFILTER"},
  };
  for (const TCase& c : cases) {
    TBIFF5 document(FComponent.GetManager());
    std::string message;
    try {
      ssruntime::TMemoryStream stream;
      const Bytes bytes = Workbook({}, c.Sheet);
      stream.WriteBuffer(bytes.data(), bytes.size());
      stream.SetPosition(0);
      document.LoadFromStream(&stream);
    } catch (const std::exception& error) {
      message = error.what();
    }
    EXPECT_THAT(message, testing::HasSubstr(c.Message)) << c.What;
  }
}

TEST(XlsDataValidation, ChangedValidationComputesItsOptionWord) {
  struct TCase {
    TValidationType Type;
    Bytes Formula1;
    std::uint32_t Flags;
  };
  // New: allow empty cells, prompt and error boxes, operator equal; a list of an explicit
  // string gets bit 7.
  const TCase cases[] = {{vtNumber, {0x1E, 1, 0}, 0x2C0102},
                         {vtList, {0x17, 1, 0, 'a'}, 0x2C0183},
                         {vtList, {0x1E, 1, 0}, 0x2C0103}};
  for (const TCase& c : cases) {
    TDataValidation validation;
    validation.SetValidationType(c.Type);
    validation.SetFormulas(c.Formula1, {});
    const Bytes body = validation.SaveToRecord({});
    TDataValidation back;
    back.LoadFromRecord(body);
    EXPECT_EQ(back.GetFlags(), c.Flags) << int(c.Type);
    EXPECT_EQ(back.Formula1(), c.Formula1);
    EXPECT_EQ(back.InputTitle, "");
  }
}

}  // namespace
}  // namespace ssxls
