// The BIFF8 writer: RK forms, and workbooks written through the component and read back by the
// engine's own reader (other readers check the files in the sstool and end-to-end tests).
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ssxls {
namespace {

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(XlsWriteRK, FormsAreTakenOnlyWhenTheyGiveTheValueBack) {
  struct TCase {
    double Value;
    bool Encodes;
    std::uint32_t RK;  // checked when not 0
  };
  const TCase cases[] = {
      {1, true, 0x3FF00000},
      {2, true, 0x40000000},
      {3, true, 0x40080000},
      {123'456'789, true, 0x1D6F3456},
      {0.1, true, 0x40240001},
      {1.23, true, 0x405EC001},
      {-0.5, true, 0},
      {1e10, false, 0},
      {0.001, false, 0},
      // x * 100 is integral, but dividing it by 100 gives a neighbour of x.
      {-1825.1200000000001, false, 0},
      {-2038.8999999999999, false, 0},
      {-659.5600000000001, false, 0},
  };
  for (const TCase& c : cases) {
    std::uint32_t rk = 0;
    EXPECT_EQ(EncodeRK(c.Value, rk), c.Encodes) << c.Value;
    if (!c.Encodes) continue;
    if (c.RK != 0) {
      EXPECT_EQ(rk, c.RK) << c.Value;
    }
    EXPECT_EQ(Bits(ssruntime::RKToFloat(static_cast<std::int32_t>(rk))), Bits(c.Value)) << c.Value;
  }
}

class XlsWrite : public ::testing::Test {
 protected:
  void SetUp() override { RegisterXlsEngine(); }

  // A fresh xls workbook with the first sheet named.
  static void NewBook(sscore::TTessaroon5& book, const std::string& name) {
    book.SetVersion(ssruntime::xvExcel97);
    book.GetItems(0).SetName(name);
  }

  static void ReadBack(sscore::TTessaroon5& from, sscore::TTessaroon5& to) {
    ssruntime::TMemoryStream stream;
    from.WriteToStream(stream);
    stream.SetPosition(0);
    to.ReadFromStream(stream);
  }

  static std::string WriteError(sscore::TTessaroon5& book) {
    ssruntime::TMemoryStream stream;
    try {
      book.WriteToStream(stream);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }
};

// Values, runs of RK numbers broken by texts, numbers that RK cannot hold, texts long enough to
// go on in CONTINUE records, and sheet order all come back.
TEST_F(XlsWrite, ValuesAndSheetsComeBack) {
  sscore::TTessaroon5 book;
  NewBook(book, "Data");
  sscore::TXLSWorksheet& data = book.GetItems(0);
  const double numbers[] = {1, 2, 3, -1825.1200000000001, 0.1, 1e10, 123'456'789, -0.5};
  for (int col = 0; col < 8; ++col) data.SetAsFloat(col, 0, numbers[col]);
  data.SetAsString(3, 1, "between");
  data.SetAsFloat(2, 1, 7);
  data.SetAsFloat(4, 1, 9);
  // 3,000 texts, half of them UTF-16, fill several SST records.
  for (int row = 2; row < 3002; ++row)
    data.SetAsString(0, row,
                     (row % 2 == 0 ? "text " : "tekst \xE6\x97\xA5 ") + std::to_string(row));
  const std::string longText(20000, 'x');
  data.SetAsString(1, 2, longText + "\xE2\x82\xAC");
  book.Add().SetName("Second");
  book.GetItems(1).SetAsString(255, 65535, "corner");

  sscore::TTessaroon5 back;
  ReadBack(book, back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItems(0).GetName(), "Data");
  EXPECT_EQ(back.GetItems(1).GetName(), "Second");
  sscore::TXLSWorksheet& read = back.GetItems(0);
  for (int col = 0; col < 8; ++col) {
    sscore::TXLSCellItem item;
    ASSERT_TRUE(read.Cells().TryFindCell(col, 0, item)) << col;
    EXPECT_EQ(Bits(sscore::TXLSCellMMU::GetFloat(item)), Bits(numbers[col])) << col;
  }
  EXPECT_EQ(read.GetAsString(3, 1), "between");
  EXPECT_EQ(read.GetAsString(2, 1), "7");
  EXPECT_EQ(read.GetAsString(4, 1), "9");
  for (int row = 2; row < 3002; ++row)
    ASSERT_EQ(read.GetAsString(0, row),
              (row % 2 == 0 ? "text " : "tekst \xE6\x97\xA5 ") + std::to_string(row));
  EXPECT_EQ(read.GetAsString(1, 2), longText + "\xE2\x82\xAC");
  EXPECT_EQ(back.GetItems(1).GetAsString(255, 65535), "corner");
}

// What an xls sheet cannot hold fails the write, naming the sheet and the cell; nothing is
// dropped in silence.
TEST_F(XlsWrite, CellsAndTextsBeyondTheXlsBoundsAreRefused) {
  struct TCase {
    int Col;
    int Row;
    std::size_t TextLength;
    const char* Message;
  };
  const TCase cases[] = {
      {0, 65536, 1,
       "Cell A65537 of sheet \"Big\" lies beyond the last row (65536) or column (IV) of an xls "
       "sheet"},
      {256, 0, 1,
       "Cell IW1 of sheet \"Big\" lies beyond the last row (65536) or column (IV) of an xls "
       "sheet"},
      {2, 4, 32768,
       "The text of cell C5 of sheet \"Big\" is longer than the 32767 characters an xls cell "
       "holds"},
  };
  for (const TCase& c : cases) {
    sscore::TTessaroon5 book;
    NewBook(book, "Big");
    book.GetItems(0).SetAsString(c.Col, c.Row, std::string(c.TextLength, 'y'));
    EXPECT_EQ(WriteError(book), c.Message);
  }
  // 32,767 characters are what a cell holds.
  sscore::TTessaroon5 book;
  NewBook(book, "Big");
  book.GetItems(0).SetAsString(2, 4, std::string(32767, 'y'));
  sscore::TTessaroon5 back;
  ReadBack(book, back);
  EXPECT_EQ(back.GetItems(0).GetAsString(2, 4).size(), 32767u);
}

// BOUNDSHEET offsets point at each sheet's BOF, the globals hold one PROTECT, and the shared
// strings' count is the number of strings.
TEST_F(XlsWrite, StreamLayout) {
  sscore::TTessaroon5 book;
  NewBook(book, "One");
  book.GetItems(0).SetAsString(0, 0, "a");
  book.Add().SetName("Two");
  book.GetItems(1).SetAsString(0, 0, "b");
  ssruntime::TMemoryStream out;
  book.WriteToStream(out);
  out.SetPosition(0);

  TXLSStream stream(nullptr);
  stream.SetSourceStream(&out);
  ASSERT_EQ(stream.OpenRead(""), ssruntime::xvExcel97);
  std::vector<std::uint32_t> offsets;
  std::vector<std::int64_t> bofs;
  int protects = 0;
  bool inGlobals = true;
  TBIFFHeader header;
  std::vector<std::uint8_t> data;
  while (true) {
    const std::int64_t at = stream.GetPosition();
    if (stream.ReadHeader(header) < 4) break;
    data.resize(header.Length);
    ASSERT_EQ(stream.Read(data.data(), data.size()), data.size());
    if (header.RecID == 0x0085)
      offsets.push_back(
          static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24));
    if (header.RecID == 0x0809 && !(data[2] == 5 && data[3] == 0)) bofs.push_back(at);
    if (header.RecID == 0x0012 && inGlobals) ++protects;
    if (header.RecID == 0x00FC) {
      EXPECT_EQ(data[4] | data[5] << 8, 2);
    }
    if (header.RecID == 0x000A) inGlobals = false;
  }
  stream.Close();
  ASSERT_EQ(offsets.size(), 2u);
  ASSERT_EQ(bofs.size(), 2u);
  EXPECT_EQ(offsets[0], bofs[0]);
  EXPECT_EQ(offsets[1], bofs[1]);
  EXPECT_EQ(protects, 1);
}

}  // namespace
}  // namespace ssxls
