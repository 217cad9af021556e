// An Excel 5.0/95 (BIFF5) workbook written back after sheets came, went or moved through the
// workbook API: the defined names and the series of an embedded chart name the sheets they
// named when read (their EXTERNSHEET entry in the workbook's table, which is written again in
// the sheets' order, and the sheet's place), a reference to a sheet gone is a reference error,
// and a name token that counts names still counts to the name it named.
#include "spreadsheet/xls/tests/BiffRecords.h"

#include "platform/CompoundFile.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using testfiles::Bytes;
using testfiles::Cat;
using testfiles::Put16;
using testfiles::Rec;
using testfiles::RecordsOf;
using testfiles::TRecord;
using testfiles::Words;

constexpr std::uint16_t kExternCount = 0x0016;
constexpr std::uint16_t kExternSheet = 0x0017;
constexpr std::uint16_t kName = 0x0018;
constexpr std::uint16_t kAi = 0x1051;

Bytes Bof5(std::uint16_t type) {
  return Rec(0x0809, Words({0x0500, type, 0x0DBB, 1996}));
}

Bytes BoundSheet5(const std::string& name) {
  Bytes data = {0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(name.size())};
  data.insert(data.end(), name.begin(), name.end());
  return Rec(0x0085, data);
}

// ptgRef3d (rows first..last: ptgArea3d of one column) of this workbook: EXTERNSHEET entry
// -entry, the sheet's place.
Bytes Ref3d(int entry, int sheet, int first, int last = -1) {
  Bytes tokens = {static_cast<std::uint8_t>(last < 0 ? 0x3A : 0x3B)};
  Put16(tokens, static_cast<std::uint32_t>(-entry) & 0xFFFF);
  tokens.insert(tokens.end(), 8, 0);
  for (const int word : {sheet, sheet, first}) Put16(tokens, static_cast<std::uint32_t>(word));
  if (last >= 0) Put16(tokens, static_cast<std::uint32_t>(last));
  tokens.push_back(0);
  if (last >= 0) tokens.push_back(0);
  return tokens;
}

// ptgName of the 1-based name number.
Bytes NameToken(int number) {
  Bytes tokens = {0x23};
  Put16(tokens, static_cast<std::uint32_t>(number));
  tokens.insert(tokens.end(), 12, 0);
  return tokens;
}

// NAME: flags, shortcut, name length, token length, EXTERNSHEET entry and 1-based sheet of a
// local name, four text lengths, the name (a built-in one: its code), the tokens.
Bytes Name5(const std::string& name, const Bytes& tokens, int sheet = 0, bool builtIn = false) {
  Bytes data = Words({builtIn ? 0x0020u : 0u});
  data.insert(data.end(), {0, static_cast<std::uint8_t>(name.size())});
  for (const int word : {static_cast<int>(tokens.size()), sheet, sheet})
    Put16(data, static_cast<std::uint32_t>(word));
  data.insert(data.end(), 4, 0);
  data.insert(data.end(), name.begin(), name.end());
  return Rec(kName, Cat({data, tokens}));
}

// Sheets A, B, C (a number each); the workbook's table names them in order. Names: A's
// Print_Area, OnB (B!A1), Twice (the name OnC by its number), OnC (C!A1:A2). A holds an
// embedded chart of C!A1:A2.
Bytes Workbook() {
  Bytes globals = Cat({Bof5(0x0005), Rec(0x0042, Words({1252}))});
  for (const char* sheet : {"A", "B", "C"}) globals = Cat({globals, BoundSheet5(sheet)});
  globals = Cat({globals, Rec(kExternCount, Words({3}))});
  for (const char sheet : {'A', 'B', 'C'})
    globals = Cat({globals, Rec(kExternSheet, {1, 3, static_cast<std::uint8_t>(sheet)})});
  globals = Cat({globals, Name5("\x06", Ref3d(1, 0, 0, 1), 1, true), Name5("OnB", Ref3d(2, 1, 0)),
                 Name5("Twice", NameToken(4)), Name5("OnC", Ref3d(3, 2, 0, 1)), Rec(0x000A)});
  const Bytes values = Ref3d(3, 2, 0, 1);
  Bytes ai = {1, 2, 0, 0, 0, 0};
  Put16(ai, static_cast<std::uint32_t>(values.size()));
  const Bytes chart = Cat({Bof5(0x0020), Rec(kAi, Cat({ai, values})), Rec(0x000A)});
  Bytes sheets;
  for (int sheet = 0; sheet < 3; ++sheet)
    sheets = Cat({sheets, Bof5(0x0010), testfiles::Number(0, 0, sheet + 1),
                  sheet == 0 ? Cat({Rec(0x005D, Bytes(36, 0)), chart}) : Bytes(), Rec(0x000A)});
  Bytes stream = Cat({globals, sheets});
  stream.resize(std::max<std::size_t>(stream.size(), 4096), 0);
  platform::TCompoundFile file;
  file.Root().CreateStream("Book", stream);
  return file.SaveToBytes();
}

// What the write says of sheets and names: the workbook's table ("A B C"), every NAME as its
// name and tokens ("OnB ref3d -2 1:1", "Twice name 3"), the chart's values.
struct TSeen {
  std::string Table;
  std::vector<std::string> Names;
  std::string Series;
};

std::string Tokens(const Bytes& data, std::size_t at) {
  const auto word = [&](std::size_t offset) {
    return static_cast<std::int16_t>(data[at + offset] | data[at + offset + 1] << 8);
  };
  switch ((data[at] & 0x1F) | 0x20) {
    case 0x23:
      return "name " + std::to_string(word(1));
    case 0x3A:
    case 0x3B:
      return "ref3d " + std::to_string(word(1)) + " " + std::to_string(word(11)) + ":" +
             std::to_string(word(13));
    case 0x3C:
    case 0x3D:
      return "referror";
    default:
      return "token " + std::to_string(data[at]);
  }
}

TSeen Seen(const Bytes& file) {
  TSeen seen;
  int depth = 0;
  for (const TRecord& record : RecordsOf(file, "Book")) {
    if (record.Id == 0x0809) ++depth;
    if (record.Id == 0x000A) --depth;
    if (depth == 1 && record.Id == kExternSheet)
      seen.Table +=
          (seen.Table.empty() ? "" : " ") + std::string(record.Data.begin() + 2, record.Data.end());
    if (record.Id == kName) {
      const std::string name(record.Data.begin() + 14, record.Data.begin() + 14 + record.Data[3]);
      // A local name: its sheet's entry in the table too.
      const std::string local =
          record.Data[8] != 0 ? "@" + std::to_string(record.Data[6] | record.Data[7] << 8) : "";
      seen.Names.push_back((name == "\x06" ? "Print_Area" : name) + local + " " +
                           Tokens(record.Data, 14 + name.size()));
    }
    if (record.Id == kAi && record.Data[1] == 2) seen.Series = Tokens(record.Data, 8);
  }
  return seen;
}

class XlsBiff5SheetRefs : public testing::Test {
 protected:
  void SetUp() override { RegisterXlsEngine(); }
};

Bytes Written(sscore::TTessaroon5& book) {
  ssruntime::TMemoryStream stream;
  book.WriteToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

TEST_F(XlsBiff5SheetRefs, NamesAndSeriesFollowTheirSheets) {
  const Bytes file = Workbook();
  struct TCase {
    const char* Label;
    std::function<void(sscore::TTessaroon5&)> Change;
    TSeen Expected;
  };
  const std::vector<TCase> cases = {
      {"as read",
       [](sscore::TTessaroon5&) {},
       {"A B C",
        {"Print_Area@1 ref3d -1 0:0", "OnB ref3d -2 1:1", "Twice name 4", "OnC ref3d -3 2:2"},
        "ref3d -3 2:2"}},
      {"a sheet inserted first",
       [](sscore::TTessaroon5& book) {
         book.Insert(0, 1);
         book.GetItems(0).SetName("New");
       },
       {"New A B C",
        {"Print_Area@2 ref3d -2 1:1", "OnB ref3d -3 2:2", "Twice name 4", "OnC ref3d -4 3:3"},
        "ref3d -4 3:3"}},
      {"a sheet inserted before the last",
       [](sscore::TTessaroon5& book) {
         book.Insert(2, 1);
         book.GetItems(2).SetName("New");
       },
       {"A B New C",
        {"Print_Area@1 ref3d -1 0:0", "OnB ref3d -2 1:1", "Twice name 4", "OnC ref3d -4 3:3"},
        "ref3d -4 3:3"}},
      // The names of C are errors; the chart on A keeps its place but loses its data.
      {"the sheet C deleted",
       [](sscore::TTessaroon5& book) { book.Delete(2, 1); },
       {"A B",
        {"Print_Area@1 ref3d -1 0:0", "OnB ref3d -2 1:1", "Twice name 4", "OnC referror"},
        "referror"}},
      // A's Print_Area goes with A (and the chart with it): Twice counts one name less to OnC.
      {"the sheet A deleted",
       [](sscore::TTessaroon5& book) { book.Delete(0, 1); },
       {"B C", {"OnB ref3d -1 0:0", "Twice name 3", "OnC ref3d -2 1:1"}, ""}},
  };
  for (const TCase& test : cases) {
    sscore::TTessaroon5 book;
    ssruntime::TMemoryStream stream;
    stream.WriteBuffer(file.data(), file.size());
    stream.SetPosition(0);
    book.ReadFromStream(stream);
    test.Change(book);
    const TSeen seen = Seen(Written(book));
    EXPECT_EQ(seen.Table, test.Expected.Table) << test.Label;
    EXPECT_THAT(seen.Names, testing::ElementsAreArray(test.Expected.Names)) << test.Label;
    EXPECT_EQ(seen.Series, test.Expected.Series) << test.Label;
  }
}

}  // namespace
}  // namespace ssxls
