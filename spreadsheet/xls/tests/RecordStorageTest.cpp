#include "spreadsheet/xls/BIFF_RecordStorage5.h"

#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::StrEq;
using testing::ThrowsMessage;

// The list as "ID:LENGTH" items, ids as four hex digits.
std::string Layout(const TBaseRecordStorage& list) {
  std::string out;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    char item[16];
    std::snprintf(item, sizeof item, "%s%.4X:%u", i == 0 ? "" : " ", list.GetItems(i).Id,
                  list.GetItems(i).Length());
    out += item;
  }
  return out;
}

constexpr const char* kGlobalDefaults =
    "0809:16 005C:112 0042:2 0161:2 013D:0 009C:2 0019:2 0012:2 0013:2 01AF:2 003D:18 0040:2 "
    "008D:2 0022:2 000E:2 01B7:2 00DA:2 8001:0 8002:0 008C:4 01C1:8 8003:0 8004:0 8005:0 000A:0";
constexpr const char* kSheetDefaults =
    "0809:16 000D:2 000C:2 000F:2 0011:2 0010:8 005F:2 002B:2 002A:2 0082:2 0080:8 0225:4 "
    "0081:2 8101:0 8102:0 8103:0 0083:2 0084:2 00A1:34 0012:2 0055:2 0200:14 8104:0 8105:0 "
    "023E:18 8106:0 000A:0";

TEST(RecordStorage, DefaultListsHoldTheRecordsAWorkbookNeedsInOrder) {
  TRecordStorageGlobals globals;
  globals.CopyDefaults();
  EXPECT_EQ(Layout(globals), kGlobalDefaults);
  TRecordStorageSheet sheet;
  sheet.CopyDefaults();
  EXPECT_EQ(Layout(sheet), kSheetDefaults);

  // Contents that readers of the written file see.
  const TBIFFRecord& bof = globals.GetItems(0);
  EXPECT_EQ(bof.Data, (Bytes{0x00, 0x06, 0x05, 0x00, 0xAF, 0x18, 0xCD, 0x07, 0xC9, 0x80, 0, 0, 0x06,
                             0x01, 0, 0}));
  const TBIFFRecord& writeAccess = globals.GetItems(1);
  EXPECT_EQ(writeAccess.Data[2], 1);
  EXPECT_EQ(std::string(writeAccess.Data.begin() + 3, writeAccess.Data.begin() + 107),
            std::string(104, ' '));
  EXPECT_EQ(std::string(writeAccess.Data.begin() + 107, writeAccess.Data.end()),
            std::string("5246\0", 5));
  EXPECT_EQ(globals.GetItems(20).Data, (Bytes{0xC1, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(globals.WINDOW1()->Word(4), 10000);
  double delta;
  std::memcpy(&delta, sheet.GetItems(5).Data.data(), sizeof delta);
  EXPECT_EQ(delta, 0.001);
  EXPECT_EQ(sheet.SETUP()->Word(10), 0x06B6);
  EXPECT_EQ(sheet.WINDOW2()->Data,
            (Bytes{0xB6, 0x04, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sheet.WSBOOL(), 0x04C1);
  EXPECT_EQ(sheet.DEFCOLWIDTH(), 8);
}

// Storing a record moves the defaults before it into the list: a file's own order is kept and
// what it lacks is inserted where the defaults put it.
TEST(RecordStorage, StoredRecordsTakeThePlacesOfTheirDefaults) {
  TRecordStorageGlobals globals;
  const std::uint8_t bof[16] = {0x00, 0x06, 0x05};
  ASSERT_TRUE(globals.StoreDefaultRecord(kRecIdBOF, 16, bof));
  globals.Add(0x00E1, 2, "\xB0\x04");  // INTERFACEHDR: no default, kept raw in its place
  ASSERT_TRUE(globals.StoreDefaultRecord(kRecIdWINDOW1, 18, nullptr));
  // CODEPAGE after WINDOW1: its default was inserted before WINDOW1 and is overwritten there.
  const std::uint8_t codePage[2] = {0xE4, 0x04};
  ASSERT_TRUE(globals.StoreDefaultRecord(kRecIdCODEPAGE, 2, codePage));
  EXPECT_EQ(globals.GetItems(static_cast<std::size_t>(globals.IndexOfId(kRecIdCODEPAGE))).Word(0),
            1252);
  EXPECT_LT(globals.IndexOfId(kRecIdCODEPAGE), globals.IndexOfId(kRecIdWINDOW1));
  // No REFRESHALL in the file: BOOKBOOL brings it in just before itself.
  ASSERT_TRUE(globals.StoreDefaultRecord(kRecIdBOOKBOOL, 2, "\x01\x00"));
  EXPECT_EQ(globals.IndexOfId(kRecIdREFRESHALL) + 1, globals.IndexOfId(kRecIdBOOKBOOL));
  globals.Add(0x0031, 3, "abc");  // FONT: raw
  globals.PlaceBlock(kPlaceFormats);
  globals.PlaceBlock(kPlaceFormats);     // a second time changes nothing
  globals.PlaceBlock(kPlacePageBreaks);  // not a globals placeholder: ignored
  ASSERT_TRUE(globals.StoreDefaultRecord(kRecIdEOF, 0, nullptr));
  EXPECT_EQ(Layout(globals),
            "0809:16 00E1:2 005C:112 0042:2 0161:2 013D:0 009C:2 0019:2 0012:2 0013:2 01AF:2 "
            "003D:18 0040:2 008D:2 0022:2 000E:2 01B7:2 00DA:2 0031:3 8001:0 8002:0 008C:4 "
            "01C1:8 8003:0 8004:0 8005:0 000A:0");
  for (std::size_t i = 0; i < globals.DefaultCount(); ++i)
    EXPECT_EQ(globals.DefaultItem(i), nullptr);
  // The typed references point at the records now in the list.
  EXPECT_EQ(globals.BOF(), &globals.GetItems(0));
  EXPECT_EQ(globals.COUNTRY(), &globals.GetItems(21));
  EXPECT_EQ(globals.RecordRef(kRecIdBOOKBOOL)->Word(0), 1);
}

TEST(RecordStorage, SheetRecordsFollowTheirTypedReferences) {
  TRecordStorageSheet sheet;
  // A BIFF5 sheet BOF replaces the 16-byte default and keeps its 8 bytes; any BOF is 0x0809.
  const std::uint8_t bof5[8] = {0x00, 0x05, 0x10, 0x00};
  ASSERT_TRUE(sheet.StoreDefaultRecord(0x0209, 8, bof5));
  // A chart record sharing the BOF's low byte (0x1009) is not a BOF and has no place here.
  EXPECT_FALSE(sheet.StoreDefaultRecord(0x1009, 4, "\x01\x00\x02\x00"));
  ASSERT_TRUE(sheet.StoreDefaultRecord(kRecIdWSBOOL, 2, "\x01\x04"));
  EXPECT_FALSE(sheet.StoreDefaultRecord(kRecIdPASSWORD, 2, "\0\0"));  // no place in a sheet
  EXPECT_FALSE(sheet.StoreDefaultRecord(0x0031, 2, "\0\0"));
  ASSERT_TRUE(sheet.StoreDefaultRecord(kRecIdEOF, 0, nullptr));
  EXPECT_EQ(sheet.BOF()->Id, kRecIdBOF);
  EXPECT_EQ(sheet.BOF()->Length(), 8);
  EXPECT_EQ(sheet.BOF(), &sheet.GetItems(0));
  EXPECT_EQ(sheet.WSBOOL(), 0x0401);
  sheet.SetWSBOOL(0x04C1);
  sheet.SetDEFCOLWIDTH(12);
  sheet.SetPROTECT(1);
  EXPECT_EQ(sheet.GetItems(static_cast<std::size_t>(sheet.IndexOfId(kRecIdWSBOOL))).Word(0),
            0x04C1);
  EXPECT_EQ(sheet.GetItems(static_cast<std::size_t>(sheet.IndexOfId(kRecIdDEFCOLWIDTH))).Word(0),
            12);
  EXPECT_EQ(sheet.GetItems(static_cast<std::size_t>(sheet.IndexOfId(kRecIdPROTECT))).Word(0), 1);
  EXPECT_EQ(sheet.Count(), TRecordStorageSheet::kDefaultCount);

  sheet.SetDefaults();  // a cleared sheet starts from its defaults again
  EXPECT_EQ(sheet.Count(), 0u);
  EXPECT_EQ(sheet.BOF()->Length(), 16);
  EXPECT_EQ(sheet.BOF(), sheet.DefaultItem(0));
}

// Other programs write some records twice, and the second one longer or shorter.
TEST(RecordStorage, ARecordMetAgainTakesThePlaceOfTheFirst) {
  TRecordStorageSheet sheet;
  ASSERT_TRUE(sheet.StoreDefaultRecord(kRecIdPROTECT, 2, "\x01\x00"));
  ASSERT_TRUE(sheet.StoreDefaultRecord(kRecIdPROTECT, 3, "\x00\x00\x07"));
  ASSERT_EQ(sheet.IndexOfId(kRecIdPROTECT), sheet.Count() - 1);
  EXPECT_EQ(sheet.GetItems(sheet.Count() - 1).Data, std::vector<std::uint8_t>({0, 0, 7}));
}

TEST(RecordStorage, ErrorsNameTheRecord) {
  TRecordStorageGlobals globals;
  // A BOF of another version in the globals has no default of its id.
  EXPECT_THAT([&] { (void)globals.StoreDefaultRecord(kRecIdBOF_BIFF4, 6, "\0\0\0\0\0\0"); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("Excpected default record 0409 not found.")));
}

TEST(RecordStorage, ListsAreCopiedMeasuredAndWritten) {
  TRecordStorageGlobals globals;
  globals.Add(0x0031, 3, "abc");
  globals.Add(0x0042, 2, "\xB0\x04");
  EXPECT_EQ(globals.TotalSize(), 13u);
  globals.ReplaceData(0, 1, "z");
  TBaseRecordStorage copy;
  globals.CopyTo(copy);
  EXPECT_EQ(Layout(copy), "0031:1 0042:2");
  EXPECT_EQ(copy.IndexOfId(0x0042), 1);
  EXPECT_EQ(copy.IndexOfId(0x0043), -1);

  TXLSStream stream(nullptr);
  stream.OpenMemory();
  copy.WriteToStream(stream);
  stream.Seek(0, 0);
  Bytes written(11);
  EXPECT_EQ(stream.ReadRaw(written.data(), written.size()), 11u);
  EXPECT_EQ(written, (Bytes{0x31, 0, 1, 0, 'z', 0x42, 0, 2, 0, 0xB0, 0x04}));
}

}  // namespace
}  // namespace ssxls
