// Defined names compiled after a read: they follow their sheets when sheets are inserted and
// deleted, become "#REF!" when their sheet goes, and go with a sheet they are local to.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSNames5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sscore {
namespace {

// Sheets Data, Sales, My Costs, Notes with names as a reader leaves them (text), then compiled
// as after a read.
void Build(TTessaroon5& book) {
  book.GetItems(0).SetName("Data");
  book.Add().SetName("Sales");
  book.Add().SetName("My Costs");
  book.Add().SetName("Notes");
  TXc12DefinedNames& names = book.GetManager().GetWorkbook().DefinedNames();
  const struct {
    const char* Name;
    int Local;
    const char* Content;
  } defined[] = {
      {"Total", -1, "'My Costs'!$A$1"},
      {"Block", 1, "'Notes'!$B$2:C$3"},
      {"Twice", -1, "SUM('My Costs'!A1:A3)*2"},
      {"Whole", -1, "Data!$A:$A"},
      {"Rows", -1, "Data!$2:4"},
      {"Elsewhere", -1, "[1]Other!$A$1"},  // another workbook: stays text
  };
  for (const auto& name : defined) names.Add(name.Name, name.Local).SetContent(name.Content);
  book.AttachModelSheets();
}

// NAME:local:kind:definition for every live name, and the text the writer takes when it is
// spelled otherwise.
std::vector<std::string> Listing(TTessaroon5& book) {
  std::vector<std::string> lines;
  TXc12DefinedNames& names = book.GetManager().GetWorkbook().DefinedNames();
  book.BeforeWrite();
  for (int i = 0; i < names.Count(); ++i) {
    const auto& name = dynamic_cast<const TXLSName&>(names.GetItems(i));
    if (name.GetDeleted()) continue;
    lines.push_back(name.GetName() + ":" + std::to_string(name.GetLocalSheet()) + ":" +
                    std::to_string(name.GetKind()) + ":" + name.GetDefinition());
    // The stored text changes only with the definition: until then it keeps its spelling.
    if (name.GetContent() != name.GetDefinition()) lines.back() += " (" + name.GetContent() + ")";
  }
  return lines;
}

TEST(XLSNamesTest, NamesFollowTheirSheetsThroughDeletionsAndInsertions) {
  struct TCase {
    const char* Title;
    std::function<void(TTessaroon5&)> Change;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"as read",
       [](TTessaroon5&) {},
       {"Total:-1:1:'My Costs'!$A$1", "Block:1:2:Notes!$B$2:C$3 ('Notes'!$B$2:C$3)",
        "Twice:-1:0:SUM('My Costs'!A1:A3)*2", "Whole:-1:2:Data!$A:$A", "Rows:-1:2:Data!$2:4",
        "Elsewhere:-1:0:[1]Other!$A$1"}},
      {"the name's sheet deleted",
       [](TTessaroon5& book) { book.Delete(2, 1); },
       {"Total:-1:3:#REF!", "Block:1:2:Notes!$B$2:C$3 ('Notes'!$B$2:C$3)",
        "Twice:-1:0:SUM(#REF!)*2", "Whole:-1:2:Data!$A:$A", "Rows:-1:2:Data!$2:4",
        "Elsewhere:-1:0:[1]Other!$A$1"}},
      {"an earlier sheet deleted",
       [](TTessaroon5& book) { book.Delete(0, 1); },
       {"Total:-1:1:'My Costs'!$A$1", "Block:0:2:Notes!$B$2:C$3 ('Notes'!$B$2:C$3)",
        "Twice:-1:0:SUM('My Costs'!A1:A3)*2", "Whole:-1:3:#REF!", "Rows:-1:3:#REF!",
        "Elsewhere:-1:0:[1]Other!$A$1"}},
      {"the sheet a name is local to deleted",
       [](TTessaroon5& book) { book.Delete(1, 1); },
       {"Total:-1:1:'My Costs'!$A$1", "Twice:-1:0:SUM('My Costs'!A1:A3)*2", "Whole:-1:2:Data!$A:$A",
        "Rows:-1:2:Data!$2:4", "Elsewhere:-1:0:[1]Other!$A$1"}},
      {"a sheet inserted first, then renamed",
       [](TTessaroon5& book) {
         book.Insert(0, 1);
         book.GetItems(3).SetName("Costs");
       },
       {"Total:-1:1:Costs!$A$1", "Block:2:2:Notes!$B$2:C$3 ('Notes'!$B$2:C$3)",
        "Twice:-1:0:SUM(Costs!A1:A3)*2", "Whole:-1:2:Data!$A:$A", "Rows:-1:2:Data!$2:4",
        "Elsewhere:-1:0:[1]Other!$A$1"}},
      {"deleted, and a sheet of that name inserted: the reference stays broken",
       [](TTessaroon5& book) {
         book.Delete(2, 1);
         book.Insert(2, 1);
         book.GetItems(2).SetName("My Costs");
       },
       {"Total:-1:3:#REF!", "Block:1:2:Notes!$B$2:C$3 ('Notes'!$B$2:C$3)",
        "Twice:-1:0:SUM(#REF!)*2", "Whole:-1:2:Data!$A:$A", "Rows:-1:2:Data!$2:4",
        "Elsewhere:-1:0:[1]Other!$A$1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TTessaroon5 book;
    Build(book);
    c.Change(book);
    EXPECT_EQ(Listing(book), c.Expected);
  }
}

TEST(XLSNamesTest, AReferencePastTheLastSheetACompiledReferenceCanHoldBecomesRef) {
  // "My Costs" is sheet 2: 252 sheets before it put it at 254, the last a reference can hold.
  for (const auto& [inserted, expected] :
       std::vector<std::pair<int, std::string>>{{252, "1:'My Costs'!$A$1"}, {253, "3:#REF!"}}) {
    SCOPED_TRACE(inserted);
    TTessaroon5 book;
    Build(book);
    book.Insert(0, inserted);
    const auto& total =
        dynamic_cast<const TXLSName&>(book.GetManager().GetWorkbook().DefinedNames().GetItems(0));
    EXPECT_EQ(std::to_string(total.GetKind()) + ":" + total.GetDefinition(), expected);
  }
}

TEST(XLSNamesTest, AddedNamesCompileOrAddNothing) {
  TTessaroon5 book;
  Build(book);
  TXLSName& added = book.AddName("Corner", "Sales!$C$4", 3);
  EXPECT_EQ(added.GetKind(), xnkCell);
  EXPECT_EQ(added.GetLocalSheet(), 3);
  book.Delete(0, 1);
  EXPECT_EQ(added.GetDefinition(), "Sales!$C$4");
  EXPECT_EQ(added.GetLocalSheet(), 2);

  EXPECT_ANY_THROW(book.AddName("Bad", "Missing!$A$1", -1));
  EXPECT_ANY_THROW(book.AddName("Total", "Data!$A$1", -1));  // the workbook has one
  EXPECT_ANY_THROW(book.AddName("Broken", "SUM(", -1));
  // Only the xls writer adds the book of another workbook's sheet.
  EXPECT_ANY_THROW(book.AddName("Price", "'C:\\Data\\[Other.xls]Prices'!$B$2", -1));
  TXc12DefinedNames& names = book.GetManager().GetWorkbook().DefinedNames();
  int live = 0;
  for (int i = 0; i < names.Count(); ++i) live += names.GetItems(i).GetDeleted() ? 0 : 1;
  EXPECT_EQ(live, 7);  // the six read and Corner
}

// A name whose sheet went is written as "#REF!" and read back as a formula (kind 0): it reads
// back as the reference error it is, as does a sheet's reference error of another writer.
TEST(XLSNamesTest, AReferenceErrorReadsBackAsOne) {
  TTessaroon5 book;
  Build(book);
  book.AddName("Lost", "'My Costs'!$B$2:$C$3", -1);
  book.GetManager().GetWorkbook().DefinedNames().Add("Theirs", -1).SetContent("Notes!#REF!");
  book.Delete(2, 1);
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  bytes.SetPosition(0);
  TTessaroon5 back;
  back.ReadFromStream(bytes);
  std::vector<std::string> errors;
  for (const std::string& line : Listing(back))
    if (line.find("#REF!") != std::string::npos) errors.push_back(line);
  EXPECT_EQ(errors,
            (std::vector<std::string>{"Total:-1:3:#REF!", "Twice:-1:0:SUM(#REF!)*2",
                                      "Lost:-1:3:#REF!", "Theirs:-1:3:#REF! (Notes!#REF!)"}));
}

}  // namespace
}  // namespace sscore
