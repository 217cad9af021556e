/*
 * Workbooks are built in memory record by record and loaded, to check what the read loop does with
 * each kind of record. Small builders produce the bytes, Workbook frames them as a globals part
 * and one sheet, and Load passes the file to a TBIFF5. The outcome shows in two places: the
 * document's record lists hold what was kept raw, and the model shared through the fixture holds
 * the cells. Settings on the model that change how cells are delivered must therefore be made
 * before Load.
 */
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/tests/WorkbookFile.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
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

// Low byte first, as BIFF stores words; bits above the sixteenth are dropped, so 0x0107 becomes 07
// 01.
void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// The length field has 16 bits while the data is appended whole, so data over 65,535 bytes would
// give a header that disagrees with it.
Bytes Rec(std::uint16_t id, Bytes data = {}) {
  Bytes out;
  Put16(out, id);
  Put16(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes out;
  for (const std::uint32_t word : words) Put16(out, word);
  return out;
}

// The type tells which substream begins: 0x0005 the globals, 0x0010 a worksheet, 0x0020 a chart.
Bytes Bof(std::uint16_t type) {
  return Rec(0x0809, Words({0x0600, type, 0, 1996, 0, 0, 6, 0}));
}

// Row, column and a zero format index fill bytes 0 to 5; the double follows at 6, making 14 bytes.
// Row comes before column here, whereas TryFindCell takes the column first.
Bytes Number(int row, int col, double value) {
  Bytes data = Words({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col), 0});
  data.resize(14);
  std::memcpy(data.data() + 6, &value, 8);
  return Rec(0x0203, data);
}

// A BIFF8 workbook of one worksheet "Data" in a compound file.
Bytes Workbook(const Bytes& globalsExtra, const Bytes& sheetBody) {
  Bytes stream = Bof(0x0005);
  stream.insert(stream.end(), globalsExtra.begin(), globalsExtra.end());
  Bytes boundSheet = {0, 0, 0, 0, 0, 0, 4, 0, 'D', 'a', 't', 'a'};
  const Bytes parts[] = {Rec(0x0085, boundSheet), Rec(kRecIdEOF), Bof(0x0010), sheetBody,
                         Rec(kRecIdEOF)};
  for (const Bytes& part : parts) stream.insert(stream.end(), part.begin(), part.end());
  return testfiles::WorkbookFile(std::move(stream));
}

void Load(TBIFF5& document, const Bytes& bytes) {
  ssruntime::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  // Writing leaves the position at the end, so without this the load would start behind the data.
  stream.SetPosition(0);
  document.LoadFromStream(&stream);
}

std::vector<std::uint16_t> Ids(const TBaseRecordStorage& list) {
  std::vector<std::uint16_t> ids;
  for (std::size_t index = 0; index < list.Count(); ++index) ids.push_back(list.GetItems(index).Id);
  return ids;
}

class XlsReadLoop : public testing::Test {
 protected:
  sscore::TTessaroon5 FComponent;
  // Bound to FComponent, which must stay declared above it because members are initialised in that
  // order.
  sscore::TXc12Manager& FModel = FComponent.GetManager();
};

TEST_F(XlsReadLoop, RecordsWithoutHandlerStayInTheirPlaces) {
  const Bytes window1 = Rec(0x003D, Bytes(18, 0));
  Bytes globals = window1;
  const Bytes unknown = Rec(0x0099, {1, 2, 3});
  globals.insert(globals.end(), unknown.begin(), unknown.end());
  const Bytes backup = Rec(0x0040, Words({0}));
  globals.insert(globals.end(), backup.begin(), backup.end());
  // An embedded chart stays raw in its sheet; a custom view is passed over.
  Bytes sheet = Number(0, 0, 1);
  // The chart holds a nested BOF and EOF, so its first EOF closes only the inner block and 0x1033
  // still belongs to the chart. The NUMBER between 0x01AA and 0x01AB lies in the custom view; the
  // one after it is an ordinary cell at row 1, column 0.
  for (const Bytes& part :
       {Bof(0x0020), Rec(0x1009, Bytes(4, 0)), Bof(0x0020), Rec(kRecIdEOF), Rec(0x1033),
        Rec(kRecIdEOF), Rec(0x01AA, Bytes(4, 0)), Number(5, 5, 9), Rec(0x01AB), Number(1, 0, 2)})
    sheet.insert(sheet.end(), part.begin(), part.end());
  TBIFF5 document(FModel);
  Load(document, Workbook(globals, sheet));

  const std::vector<std::uint16_t> globalIds = Ids(document.Globals());
  const auto at = std::find(globalIds.begin(), globalIds.end(), 0x003D);
  ASSERT_NE(at, globalIds.end());
  ASSERT_LT(at + 2, globalIds.end());
  EXPECT_EQ(at[1], 0x0099);
  EXPECT_EQ(at[2], 0x0040);

  ASSERT_EQ(document.Sheets().Count(), 1);
  const std::vector<std::uint16_t> sheetIds = Ids(document.Sheets().GetSheet(0).Records());
  const std::vector<std::uint16_t> chart = {0x0809, 0x1009, 0x0809, 0x000A, 0x1033, 0x000A};
  // Searched as one unbroken run, so a lost, added or reordered record inside the chart fails the
  // test.
  EXPECT_NE(std::search(sheetIds.begin(), sheetIds.end(), chart.begin(), chart.end()),
            sheetIds.end());
  // NUMBER records leave no raw copy either, since their values go to the cell store.
  for (const std::uint16_t id : {0x01AA, 0x01AB, 0x0203})
    EXPECT_EQ(std::count(sheetIds.begin(), sheetIds.end(), id), 0) << id;

  sscore::TXLSCellMMU& cells = FModel.GetSheets().GetItems(0).Cells();
  sscore::TXLSCellItem item;
  EXPECT_TRUE(cells.TryFindCell(0, 1, item));   // after the chart
  EXPECT_FALSE(cells.TryFindCell(5, 5, item));  // inside the custom view
  EXPECT_EQ(FModel.GetSheets().GetItems(0).Name, "Data");
}

TEST_F(XlsReadLoop, DirectReadHandsCellsToTheEvent) {
  Bytes sheet = Number(0, 0, 1.5);
  // In 0x0205 the last word holds the value in its low byte and an error flag in its high byte:
  // 0x0001 is TRUE, 0x0107 is error code 7, #DIV/0!.
  for (const Bytes& part : {Rec(0x0205, Words({0, 1, 0, 0x0001})),
                            Rec(0x0205, Words({1, 1, 0, 0x0107})), Rec(0x0201, Words({2, 2, 0}))})
    sheet.insert(sheet.end(), part.begin(), part.end());
  std::vector<std::string> seen;
  FModel.DirectRead = true;
  FModel.OnReadCell = [&](sscore::TXLSEventCell& cell) {
    std::string text = cell.SheetName + "!" + std::to_string(cell.GetCol()) + "," +
                       std::to_string(cell.GetRow()) + ":";
    switch (cell.GetCellType()) {
      case sscore::xctFloat:
        text += std::to_string(cell.GetAsFloat());
        break;
      case sscore::xctBoolean:
        text += cell.GetAsBoolean() ? "TRUE" : "FALSE";
        break;
      case sscore::xctError:
        text += ssruntime::CellErrorToText(cell.GetAsError());
        break;
      // A blank passed to the event would add a "?" entry, which the expected list does not have.
      default:
        text += "?";
        break;
    }
    seen.push_back(text);
  };
  TBIFF5 document(FModel);
  Load(document, Workbook({}, sheet));
  EXPECT_THAT(seen, testing::ElementsAre("Data!0,0:1.500000", "Data!1,0:TRUE", "Data!1,1:#DIV/0!"));
  // Blanks are stored all the same; the values are not.
  sscore::TXLSCellMMU& cells = FModel.GetSheets().GetItems(0).Cells();
  sscore::TXLSCellItem item;
  EXPECT_TRUE(cells.TryFindCell(2, 2, item));
  EXPECT_FALSE(cells.TryFindCell(0, 0, item));
}

TEST_F(XlsReadLoop, ABadRecordEndsTheReadWithItsPlace) {
  TBIFF5 document(FModel);
  const Bytes bad = Rec(0x8001, {});
  try {
    Load(document, Workbook({}, bad));
    ADD_FAILURE() << "read";
  } catch (const ESpreadsheetXls& error) {
    // Records count from 0: globals BOF, BOUNDSHEET, EOF, sheet BOF, then the bad one as 4. Its id
    // is shown in hexadecimal.
    EXPECT_THAT(error.what(), testing::StartsWith("Error on reading record # 4, 8001 Offs: "));
    EXPECT_THAT(error.what(), testing::EndsWith("\rBad record in file"));
  }
  // The sheet begun before the error stays in the document.
  EXPECT_GE(document.Sheets().Count(), 1);
}

}  // namespace
}  // namespace ssxls
