// Workbooks as other programs write them, read as peers read them and written back with what
// the engine does not interpret kept: sheets that are no worksheets, BIFF8 in a stream named
// "Book", records a byte short or empty, links of other kinds, records of later editions,
// formats of the desktop program's locale and rich-text cells.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/tests/BiffRecords.h"
#include "spreadsheet/xls/tests/WorkbookFile.h"

#include "platform/CompoundFile.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ssxls {
namespace {

using testfiles::Bof;
using testfiles::BoundSheet;
using testfiles::Bytes;
using testfiles::Cat;
using testfiles::Number;
using testfiles::Put16;
using testfiles::Rec;
using testfiles::RecordsOf;
using testfiles::TRecord;
using testfiles::Words;

// A workbook stream of these globals and sheet substreams (each between BOF and EOF) in a
// compound file; the stream named as given.
Bytes Workbook(const Bytes& globals, std::initializer_list<std::pair<std::uint16_t, Bytes>> sheets,
               const char* streamName = "Workbook") {
  Bytes stream = Cat({Bof(0x0005), globals, Rec(kRecIdEOF)});
  for (const auto& [type, body] : sheets) stream = Cat({stream, Bof(type), body, Rec(kRecIdEOF)});
  stream.resize(std::max<std::size_t>(stream.size(), 4096), 0);
  platform::TCompoundFile file;
  file.Root().CreateStream(streamName, stream);
  return file.SaveToBytes();
}

class XlsReadWild : public testing::Test {
 protected:
  void SetUp() override { RegisterXlsEngine(); }

  void Read(const Bytes& file) {
    ssruntime::TMemoryStream stream;
    stream.WriteBuffer(file.data(), file.size());
    stream.SetPosition(0);
    FBook.ReadFromStream(stream);
  }
  Bytes Written() {
    ssruntime::TMemoryStream stream;
    FBook.WriteToStream(stream);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
  }
  std::string Text(int sheet, int col, int row) {
    return FBook.GetItems(sheet).GetAsString(col, row);
  }

  sscore::TTessaroon5 FBook;
};

std::vector<std::uint16_t> Ids(const std::vector<TRecord>& records) {
  std::vector<std::uint16_t> ids;
  for (const TRecord& record : records) ids.push_back(record.Id);
  return ids;
}

// A macro sheet and a VB module keep their places among the sheets and their records; the API
// shows the worksheets alone.
TEST_F(XlsReadWild, SheetsOfOtherKindsAreKeptInTheirPlaces) {
  const Bytes macroBody = Cat({Number(0, 0, 5), Rec(0x0999, {1, 2, 3})});
  Read(Workbook(Cat({BoundSheet("Macro1", 1), BoundSheet("Data"), BoundSheet("Module1", 6)}),
                {{0x0040, macroBody}, {0x0010, Number(1, 1, 7)}, {0x0006, {}}}));
  ASSERT_EQ(FBook.Count(), 1);
  EXPECT_EQ(FBook.GetItems(0).GetName(), "Data");
  EXPECT_EQ(Text(0, 1, 1), "7");

  const std::vector<TRecord> records = RecordsOf(Written());
  std::vector<std::string> sheets;
  for (const TRecord& record : records)
    if (record.Id == 0x0085)
      sheets.push_back(std::to_string(record.Data[5]) + " " +
                       std::string(record.Data.begin() + 8, record.Data.end()));
  EXPECT_THAT(sheets, testing::ElementsAre("1 Macro1", "0 Data", "6 Module1"));
  // The macro sheet's substream as read, before the worksheet's.
  const Bytes kept = Cat({Bof(0x0040), macroBody, Rec(kRecIdEOF)});
  std::vector<TRecord> macro;
  for (std::size_t at = 0; at < records.size(); ++at)
    if (records[at].Id == 0x0809 && records[at].Data[2] == 0x40)
      macro.assign(records.begin() + static_cast<long>(at),
                   records.begin() + static_cast<long>(at) + 4);
  Bytes back;
  for (const TRecord& record : macro) back = Cat({back, Rec(record.Id, record.Data)});
  EXPECT_EQ(back, kept);
}

// Merged areas other writers list that an .xls sheet can not hold (a column past IV, crossed
// corners) are left out, and the notes of the read name each with its sheet.
TEST_F(XlsReadWild, MergedAreasASheetCanNotHoldAreNamedInTheNotes) {
  // MERGEDCELLS: the count, then first row, last row, first column, last column of each.
  const Bytes merged = Rec(0x00E5, Words({3, 0, 1, 0, 1, 3, 4, 2, 300, 6, 5, 5, 6}));
  Read(Workbook(BoundSheet("Report"), {{0x0010, Cat({Number(0, 0, 1), merged})}}));
  EXPECT_THAT(FBook.ReadNotes(),
              testing::ElementsAre("sheet \"Report\": the merged area C4:KO5 lies beyond the "
                                   "last column (IV) of an .xls sheet: left out",
                                   "sheet \"Report\": the merged area F7:G6 has its corners "
                                   "crossed: left out"));
  const sscore::TXc12MergedCells& kept = FBook.GetItems(0).Model().MergedCells();
  ASSERT_EQ(kept.Count(), 1);
  EXPECT_EQ(kept.Items(0).GetAsString(), "A1:B2");
}

TEST_F(XlsReadWild, Biff8RecordsInAStreamNamedBook) {
  Read(Workbook(BoundSheet("Worksheet"), {{0x0010, Number(0, 0, 1)}}, "Book"));
  EXPECT_EQ(FBook.GetItems(0).GetName(), "Worksheet");
  EXPECT_EQ(Text(0, 0, 0), "1");
}

// Records other programs write shorter than they should be, or empty, are read as the peers
// read them: what is there counts, and what is missing takes its default.
TEST_F(XlsReadWild, RecordsAByteShortAreReadWithWhatTheyHold) {
  // FORMAT 170 says 4 characters and holds 3; a SETUP stops after its flags; an empty record
  // of id 0 (BIFF2's DIMENSIONS) pads the sheet; PROTECT comes twice, the second one longer.
  Bytes format = Words({170, 4});
  format.push_back(0);
  format.insert(format.end(), {'0', '.', '0'});
  Bytes xf = Words({0, 170, 0x0001, 0x20, 0, 0, 0, 0, 0, 0});
  const Bytes sheet = Cat({Rec(0x0012, Words({1})), Rec(0x00A1, Words({9, 100, 1, 1, 1, 0})),
                           Rec(0x0000), Rec(0x0012, Words({1, 0})), Number(0, 0, 1.5)});
  Bytes withXf = Number(1, 0, 2.5);
  withXf[8] = 16;  // the cell takes the 17th XF: format 170
  Bytes globals = Rec(0x041E, format);
  for (int index = 0; index < 17; ++index) globals = Cat({globals, Rec(0x00E0, xf)});
  Read(Workbook(Cat({globals, BoundSheet("Data")}), {{0x0010, Cat({sheet, withXf})}}));
  EXPECT_EQ(Text(0, 0, 0), "1.5");
  EXPECT_EQ(FBook.GetItems(0).GetPaperSize(), 9);
  const std::vector<TRecord> records = RecordsOf(Written());
  const auto found = std::find_if(records.begin(), records.end(), [](const TRecord& record) {
    return record.Id == 0x041E && record.Data[0] == 170;
  });
  ASSERT_NE(found, records.end());
  EXPECT_EQ(found->Data, Cat({Words({170, 3}), Bytes{0, '0', '.', '0'}}));
}

// Records of later editions (a STYLE's extension, the theme, the workbook's extension), a link
// whose moniker is neither a URL nor a file, a format of the desktop program's locale without a
// FORMAT record and a rich-text cell: read, and written back as they were.
TEST_F(XlsReadWild, WhatTheEngineDoesNotInterpretIsKept) {
  const Bytes styleExtension = {0x92, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0, 0, 0, 0};
  const Bytes theme = {0x96, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7C, 0x08, 0, 0};
  const Bytes bookExtension = {0x63, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x16, 0, 0, 0};
  // 16 XFs of format 0 and one of format 56, a Japanese era date.
  Bytes globals;
  for (int index = 0; index < 17; ++index)
    globals =
        Cat({globals, Rec(0x00E0, Words({0, index == 16 ? 56u : 0u, 1, 0x20, 0, 0, 0, 0, 0, 0}))});
  globals = Cat({globals, Rec(0x0293, {0x10, 0x80, 3, 0xFF}), Rec(0x0892, styleExtension),
                 Rec(0x0293, {0x00, 0x80, 0, 0xFF}), BoundSheet("Data"), Rec(0x0863, bookExtension),
                 Rec(0x0896, theme)});
  Bytes link = Words({0, 0, 0, 0});
  link.insert(link.end(), 16, 0xAA);  // the link's class id
  Put16(link, 2);
  Put16(link, 0);
  Put16(link, 1);  // a moniker follows
  Put16(link, 0);
  link.insert(link.end(), 16, 0x11);  // of an unknown class: an item or composite moniker
  link.insert(link.end(), {4, 0, 0, 0, 'a', 'b', 'c', 0});
  const Bytes rich =
      Rec(0x00D6, Cat({Words({0, 1, 15, 4}), Bytes{0, 'r', 'i', 'c', 'h'}, Words({1, 0, 5})}));
  Bytes date = Number(1, 0, 45000);
  date[8] = 16;
  Read(Workbook(globals,
                {{0x0010, Cat({rich, date, Rec(0x023E, Bytes(18, 0)), Rec(0x01B8, link)})}}));
  EXPECT_EQ(Text(0, 1, 0), "rich");

  const std::vector<TRecord> records = RecordsOf(Written());
  const std::vector<std::uint16_t> ids = Ids(records);
  const auto at = [&](std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
  };
  ASSERT_LT(at(0x0892), static_cast<long>(ids.size()));
  EXPECT_EQ(ids[static_cast<std::size_t>(at(0x0892)) - 1], 0x0293);  // right after its STYLE
  EXPECT_EQ(records[static_cast<std::size_t>(at(0x0892))].Data, styleExtension);
  for (const auto& [id, data] :
       {std::pair{0x0863, bookExtension}, std::pair{0x0896, theme}, std::pair{0x01B8, link}}) {
    ASSERT_LT(at(static_cast<std::uint16_t>(id)), static_cast<long>(ids.size())) << id;
    EXPECT_EQ(records[static_cast<std::size_t>(at(static_cast<std::uint16_t>(id)))].Data, data)
        << id;
  }
  // The cell's format still says 56.
  const auto cell = std::find_if(records.begin(), records.end(), [](const TRecord& record) {
    return (record.Id == 0x0203 || record.Id == 0x027E) && record.Data[0] == 1;
  });
  ASSERT_NE(cell, records.end());
  const std::size_t xf = cell->Data[4] | cell->Data[5] << 8;
  std::vector<const TRecord*> xfs;
  for (const TRecord& record : records)
    if (record.Id == 0x00E0) xfs.push_back(&record);
  ASSERT_LT(xf, xfs.size());
  EXPECT_EQ(xfs[xf]->Data[2] | xfs[xf]->Data[3] << 8, 56);
}

}  // namespace
}  // namespace ssxls
