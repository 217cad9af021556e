// A FORMULA record and what belongs to it (ARRAY, TABLE, STRING) read into one cell and written
// back as one group, in the order readers demand: the formula, then its ARRAY or TABLE, then
// the STRING of a text result. A record of such a group that follows no FORMULA is not written
// back at some other cell.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/tests/BiffRecords.h"
#include "spreadsheet/xls/tests/WorkbookFile.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ssxls {
namespace {

using testfiles::Bof;
using testfiles::Bytes;
using testfiles::Number;
using testfiles::Put16;
using testfiles::Rec;
using testfiles::RecordsOf;
using testfiles::TRecord;

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;

// A FORMULA with a text result (its STRING follows) and these tokens.
Bytes TextFormula(int row, int col, const Bytes& tokens) {
  Bytes data;
  Put16(data, static_cast<std::uint32_t>(row));
  Put16(data, static_cast<std::uint32_t>(col));
  Put16(data, 0);
  data.insert(data.end(), {0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
  Put16(data, 0);
  data.insert(data.end(), 4, 0);
  Put16(data, static_cast<std::uint32_t>(tokens.size()));
  data.insert(data.end(), tokens.begin(), tokens.end());
  return Rec(kFormula, data);
}

// ptgExp (0x01) or ptgTbl (0x02) naming the cell that holds the array or the table.
Bytes PartOf(std::uint8_t token, int row, int col) {
  Bytes tokens{token};
  Put16(tokens, static_cast<std::uint32_t>(row));
  Put16(tokens, static_cast<std::uint32_t>(col));
  return tokens;
}

Bytes String(const std::string& text) {
  Bytes data;
  Put16(data, static_cast<std::uint32_t>(text.size()));
  data.push_back(0);
  data.insert(data.end(), text.begin(), text.end());
  return Rec(kString, data);
}

// Sheet "Data": an array formula over A1:A2 whose result is the text "ab", a data table over
// B1:B2 with one input (row input C5), and a STRING that belongs to no formula after D1.
Bytes Workbook() {
  Bytes arrayRecord;
  for (const std::uint32_t word : {0u, 1u}) Put16(arrayRecord, word);
  arrayRecord.insert(arrayRecord.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // A:A, flags, chn
  const Bytes text = {0x17, 2, 0, 'a', 'b'};                        // ptgStr "ab"
  Put16(arrayRecord, static_cast<std::uint32_t>(text.size()));
  arrayRecord.insert(arrayRecord.end(), text.begin(), text.end());
  Bytes table;
  for (const std::uint32_t word : {0u, 1u}) Put16(table, word);
  table.insert(table.end(), {1, 1, 0x04, 0});  // column B, row input
  for (const std::uint32_t word : {4u, 2u, 0u, 0u}) Put16(table, word);

  Bytes stream = Bof(0x0005);
  const Bytes parts[] = {testfiles::BoundSheet("Data"),
                         Rec(kRecIdEOF),
                         Bof(0x0010),
                         TextFormula(0, 0, PartOf(0x01, 0, 0)),
                         Rec(kArray, arrayRecord),
                         String("ab"),
                         TextFormula(0, 1, PartOf(0x02, 0, 1)),
                         Rec(kTable, table),
                         String("t1"),
                         TextFormula(1, 0, PartOf(0x01, 0, 0)),
                         String("ab"),
                         TextFormula(1, 1, PartOf(0x02, 0, 1)),
                         String("t2"),
                         Number(0, 3, 7),
                         String("stray"),
                         Rec(kRecIdEOF)};
  for (const Bytes& part : parts) stream.insert(stream.end(), part.begin(), part.end());
  return testfiles::WorkbookFile(std::move(stream));
}

// Each cell's type, formula kind and shown value, as "A1 array ab".
std::vector<std::string> Cells(sscore::TTessaroon5& book) {
  static const char* const kKinds[] = {"normal",     "array",      "table",
                                       "array-part", "array-part", "table-part"};
  std::vector<std::string> out;
  sscore::TXLSCellMMU& cells = book.GetManager().GetSheets().GetItems(0).Cells();
  cells.BeginIterate(0);
  while (cells.IterateNext()) {
    std::string text = ssruntime::ColRowToRefStr(cells.CurrentCol(), cells.CurrentRow());
    const sscore::TXLSCellType type = sscore::TXLSCellMMU::GetCellType(cells.CurrentItem());
    if (type == sscore::xctStringFormula) {
      cells.IterateLoadFormula();
      const sscore::TXLSFormulaHelper& helper = cells.FormulaHelper();
      text += std::string(" ") + kKinds[helper.FormulaType] + " " + helper.GetStrResult();
    } else if (type == sscore::xctFloat) {
      text += " " +
              std::to_string(static_cast<int>(sscore::TXLSCellMMU::GetFloat(cells.CurrentItem())));
    } else {
      text += " type " + std::to_string(static_cast<int>(type));
    }
    out.push_back(text);
  }
  return out;
}

Bytes Written(sscore::TTessaroon5& book) {
  ssruntime::TMemoryStream stream;
  book.WriteToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

void Read(sscore::TTessaroon5& book, const Bytes& file) {
  ssruntime::TMemoryStream stream;
  stream.WriteBuffer(file.data(), file.size());
  stream.SetPosition(0);
  book.ReadFromStream(stream);
}

class XlsFormulaGroups : public testing::Test {
 protected:
  void SetUp() override { RegisterXlsEngine(); }
};

TEST_F(XlsFormulaGroups, TextResultsOfArraysAndDataTablesAreRead) {
  sscore::TTessaroon5 book;
  Read(book, Workbook());
  EXPECT_THAT(Cells(book), testing::ElementsAre("A1 array ab", "B1 table t1", "D1 7",
                                                "A2 array-part ab", "B2 table-part t2"));
}

// Every FORMULA with a text result is followed by its ARRAY or TABLE, if any, and then by its
// STRING; no other STRING, ARRAY or TABLE is written. A second round trip gives the same cells.
TEST_F(XlsFormulaGroups, WrittenGroupsKeepTheirOrder) {
  sscore::TTessaroon5 book;
  Read(book, Workbook());
  const Bytes first = Written(book);
  const std::vector<TRecord> records = RecordsOf(first);
  std::vector<std::string> groups;
  for (std::size_t at = 0; at < records.size(); ++at) {
    const std::uint16_t id = records[at].Id;
    if (id == kString || id == kArray || id == kTable) {
      ADD_FAILURE() << "record " << id << " after record " << records[at - 1].Id;
      continue;
    }
    if (id != kFormula) continue;
    const Bytes& data = records[at].Data;
    std::string group = ssruntime::ColRowToRefStr(data[2] | data[3] << 8, data[0] | data[1] << 8);
    if (at + 1 < records.size() && (records[at + 1].Id == kArray || records[at + 1].Id == kTable))
      group += records[++at].Id == kArray ? " ARRAY" : " TABLE";
    if (at + 1 < records.size() && records[at + 1].Id == kString) {
      const Bytes& text = records[++at].Data;
      group += " STRING " + std::string(text.begin() + 3, text.end());
    }
    groups.push_back(group);
  }
  EXPECT_THAT(groups, testing::ElementsAre("A1 ARRAY STRING ab", "B1 TABLE STRING t1",
                                           "A2 STRING ab", "B2 STRING t2"));
  const auto table = std::find_if(records.begin(), records.end(),
                                  [](const TRecord& record) { return record.Id == kTable; });
  ASSERT_NE(table, records.end());
  EXPECT_EQ(table->Data, Bytes({0, 0, 1, 0, 1, 1, 0x04, 0, 4, 0, 2, 0, 0, 0, 0, 0}));

  sscore::TTessaroon5 again;
  Read(again, first);
  EXPECT_THAT(Cells(again), testing::ElementsAre("A1 array ab", "B1 table t1", "D1 7",
                                                 "A2 array-part ab", "B2 table-part t2"));
  EXPECT_EQ(Written(again), first);
}

}  // namespace
}  // namespace ssxls
