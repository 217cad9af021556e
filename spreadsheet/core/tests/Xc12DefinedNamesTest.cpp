#include "spreadsheet/core/model/Xc12DefinedNames5.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sscore {
namespace {

TEST(Xc12DefinedNamesTest, BuiltInNamesMapBothWays) {
  struct TCase {
    const char* Text;
    int BuiltIn;
    const char* Stored;
  };
  const TCase cases[] = {
      {"_xlnm.Print_Area", kBuiltInPrintArea, ""},
      {"_xlnm._FilterDatabase", kBuiltInFilterDatabase, ""},
      {"_xlnm.Consolidate_Area", kBuiltInConsolidateArea, ""},
      {"MyRange", kBuiltInNone, "MyRange"},
      {"_XLNM.Print_Area", kBuiltInNone, "_XLNM.Print_Area"},
      // An unknown "_xlnm." name keeps its text rather than becoming an empty name.
      {"_xlnm.print_area", kBuiltInNone, "_xlnm.print_area"},
      {"_xlnm.Something", kBuiltInNone, "_xlnm.Something"},
  };
  TXc12DefinedNames names;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    const TXc12DefinedName& name = names.Add(test.Text, 0);
    EXPECT_EQ(name.GetBuiltIn(), test.BuiltIn);
    EXPECT_EQ(name.GetName(), test.Stored);
    EXPECT_EQ(name.GetFileName(), test.Text);
  }
  EXPECT_EQ(names.AddBuiltIn(kBuiltInPrintTitles, 3).GetFileName(), "_xlnm.Print_Titles");
  EXPECT_EQ(BuiltInFileName(kBuiltInNone), "");
}

TEST(Xc12DefinedNamesTest, DeletedSlotsAreReusedAndNeverFound) {
  TXc12DefinedNames names;
  names.Add("First", -1).SetContent("Sheet1!$A$1");
  TXc12DefinedName& second = names.Add("Second", -1);
  second.Comment = "old";
  second.Hidden = true;
  names.Add("Third", -1);
  EXPECT_EQ(names.Find("second", -1), 1);

  second.SetDeleted(true);
  EXPECT_EQ(names.Find("Second", -1), -1);
  EXPECT_EQ(names.FindLocal("Second", -1), -1);
  TXc12DefinedName& reused = names.Add("Fourth", 2);
  EXPECT_EQ(&reused, &second);  // same slot, so compiled name tokens keep their positions
  EXPECT_EQ(names.Count(), 3);
  EXPECT_TRUE(reused.Comment.empty());
  EXPECT_FALSE(reused.Hidden);
  EXPECT_EQ(reused.GetLocalSheet(), 2);
  EXPECT_EQ(names.Find("fourth", 2), 1);
  EXPECT_EQ(names.Find("fourth", -1), -1);  // a sheet's name is no workbook name
  EXPECT_EQ(names.Find("Second", -1), -1);  // the old text left the index with the slot

  // A built-in name taking a deleted slot drops the slot's former text from the index.
  names.GetItems(2).SetDeleted(true);
  names.AddBuiltIn(kBuiltInPrintArea, 0);
  EXPECT_EQ(names.Find("Third", -1), -1);
}

TEST(Xc12DefinedNamesTest, SheetNamesComeBeforeWorkbookNames) {
  TXc12DefinedNames names;
  names.Add("MyRange", -1);
  names.Add("MyRange", 2);
  names.Add("Ärger", -1);
  names.Add("MyRange", -1);  // a second workbook name of that text: the first one wins
  EXPECT_EQ(names.Find("myrange", 2), 1);
  EXPECT_EQ(names.Find("myrange", -1), 0);
  EXPECT_EQ(names.Find("MYRANGE", 5), 0);
  EXPECT_EQ(names.Find("ärger", -1), 2);
  EXPECT_EQ(names.FindLocal("myrange", 3), -1);
  EXPECT_EQ(names.Find("Other", 2), -1);
  names.Clear();
  EXPECT_EQ(names.Find("MyRange", -1), -1);
}

// Files that number names by their place among the live names hear of every name that comes
// or goes, with that place: a reused slot is a name inserted before the later ones.
TEST(Xc12DefinedNamesTest, ListenerHearsPlacesAmongLiveNames) {
  TXc12DefinedNames names;
  std::vector<std::pair<int, int>> heard;
  names.SetOnNamesChanged([&](int position, int delta) { heard.emplace_back(position, delta); });
  names.Add("A", -1);
  names.Add("B", 1);
  names.Add("C", -1);
  names.Add("D", 2);
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  heard.clear();
  names.GetItems(0).SetDeleted(true);      // A went: the others move down
  names.GetItems(0).SetDeleted(true);      // already gone: nothing
  names.SheetsDeleted(1, 1);               // B went with its sheet, now at place 0
  names.AddBuiltIn(kBuiltInPrintArea, 0);  // into A's slot, before C and D
  names.Add("E", -1);                      // into B's slot: place 1
  names.Add("F", -1);                      // appended
  names.GetItems(3).SetDeleted(false);     // already live: nothing
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, -1}, {0, -1}, {0, 1}, {1, 1}, {4, 1}}));
  heard.clear();
  names.SetOnNamesChanged(nullptr);
  names.GetItems(1).SetDeleted(true);
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace sscore
