/*
 * Tests the workbook-level data: its defaults, what clearing restores, how its names are created
 * and how positions follow the sheets. A workbook obtains its list of defined names from a class
 * factory while it is constructed, and the list asks the same factory for names later, so a
 * factory has to outlive the workbook or manager using it. Clear returns to the state of a new
 * workbook, while resetting the workbook properties alone keeps some values. Names and views store
 * sheet positions, which must be adjusted whenever sheets are inserted or deleted.
 */
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"

#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace sscore {
namespace {

// States once what a new workbook holds, so that a cleared one can be measured against it.
void ExpectNewWorkbook(const TXc12DataWorkbook& book) {
  EXPECT_EQ(book.FileVersion.AppName(), "xl");
  EXPECT_EQ(book.FileVersion.LastEdited(), "4");
  EXPECT_EQ(book.FileVersion.LowestEdited(), "4");
  EXPECT_EQ(book.FileVersion.RupBuild(), "5246");
  EXPECT_EQ(book.FileVersion.CodeName(), "");
  EXPECT_FALSE(book.WorkbookPr.Date1904);
  EXPECT_EQ(book.WorkbookPr.ShowObjects, kShowObjectsAll);
  EXPECT_EQ(book.WorkbookPr.DefaultThemeVersion, 124226u);
  EXPECT_TRUE(book.WorkbookPr.SaveExternalLinkValues);
  EXPECT_EQ(book.CalcPr.CalcId, 125725u);
  EXPECT_EQ(book.CalcPr.CalcMode, kCalcAuto);
  EXPECT_EQ(book.CalcPr.IterateCount, 100u);
  EXPECT_DOUBLE_EQ(book.CalcPr.IterateDelta, 0.001);
  // Stops this helper before the first view is read from an empty list. The calling test still
  // goes on, since a fatal failure leaves just the function it occurs in.
  ASSERT_EQ(book.BookViews.Count(), 1);
  EXPECT_EQ(book.BookViews.GetItems(0).TabRatio, 600);
  EXPECT_TRUE(book.BookViews.GetItems(0).ShowSheetTabs);
  EXPECT_EQ(book.FunctionGroups.BuiltInGroupCount, 16);
  EXPECT_EQ(book.WebPublishing.Dpi, 96u);
  EXPECT_EQ(book.WebPublishing.TargetScreenSize, kScreenSize800x600);
  EXPECT_EQ(book.DefinedNames().Count(), 0);
  EXPECT_EQ(book.Sheets.Count(), 0);
  EXPECT_TRUE(book.Connections().IsEmpty());
  EXPECT_EQ(book.UserName, "");
}

// The setters ignore an empty text. A reader can pass on a missing attribute as "" without losing
// the default or an earlier value, but a setter cannot empty a field.
TEST(Xc12DataWorkbookTest, FileVersionKeepsValuesAFileLeavesEmpty) {
  TXc12DataWorkbook book;
  book.FileVersion.SetCodeName("ThisWorkbook");
  book.FileVersion.SetAppName("");
  book.FileVersion.SetCodeName("");  // a later fileVersion without codeName
  book.FileVersion.SetRupBuild("9303");
  EXPECT_EQ(book.FileVersion.AppName(), "xl");
  EXPECT_EQ(book.FileVersion.CodeName(), "ThisWorkbook");
  EXPECT_EQ(book.FileVersion.RupBuild(), "9303");
}

TEST(Xc12DataWorkbookTest, ClearGivesANewWorkbookWithTheDefaultDateSystem) {
  TXc12DataWorkbook book;
  // What a read 1904-based workbook leaves behind.
  book.WorkbookPr.Date1904 = true;
  book.WorkbookPr.ShowObjects = kShowObjectsNone;
  book.WorkbookPr.DefaultThemeVersion = 153222;
  book.FileVersion.SetLastEdited("7");
  book.FileVersion.SetCodeName("Book");
  book.CalcPr.CalcId = 191029;
  book.BookViews.Reset(false);
  book.BookViews.Add().ActiveTab = 2;
  book.BookViews.Add();
  book.Sheets.Add().Name = "Sheet1";
  book.DefinedNames().Add("Total", -1);
  book.CustomWorkbookViews.Add();
  book.PivotCaches.Add();
  book.FunctionGroups.Add("Mine");
  book.Connections().LoadFromString("<connections/>");
  book.UserName = "someone";
  book.OleSize = {0, 9, 0, 3};

  // Reset alone keeps the date system: a reader sets it before the other properties.
  book.WorkbookPr.Reset();
  EXPECT_TRUE(book.WorkbookPr.Date1904);
  // ShowObjects is kept by Reset along with the date system, whereas the theme version returns to
  // its default. Clear below restores all three.
  EXPECT_EQ(book.WorkbookPr.ShowObjects, kShowObjectsNone);
  EXPECT_EQ(book.WorkbookPr.DefaultThemeVersion, 124226u);

  book.Clear();
  ExpectNewWorkbook(book);
  // Two views were added and the first pointed at sheet 2. After Clear a single view remains, and
  // it must not point past the now empty sheet list.
  EXPECT_EQ(book.BookViews.GetItems(0).ActiveTab, 0);
  EXPECT_EQ(book.PivotCaches.Count(), 0);
  EXPECT_EQ(book.FunctionGroups.Count(), 0);
  EXPECT_EQ(book.OleSize, (ssruntime::TXLSCellArea{0, 9, 0, 3}));
}

// Serial dates of the two systems lie 1462 days apart, so a setting left over from one workbook
// would shift the dates of the next.
TEST(Xc12DataWorkbookTest, ManagerClearLeavesNoDateSystemForTheNextWorkbook) {
  TXc12Manager manager(nullptr);
  manager.GetWorkbook().WorkbookPr.Date1904 = true;
  manager.GetWorkbook().WorkbookPr.ShowObjects = kShowObjectsPlaceholders;
  manager.Clear();
  EXPECT_FALSE(manager.GetWorkbook().WorkbookPr.Date1904);
  EXPECT_EQ(manager.GetWorkbook().WorkbookPr.ShowObjects, kShowObjectsAll);
}

// Records the kinds asked for and answers with the model's classes.
class TCountingFactory : public TXc12ClassFactory {
 public:
  std::unique_ptr<TXLSModelObject> CreateObject(std::uint8_t kind,
                                                TXLSModelObject* owner) override {
    // The kind is noted before the base class answers, so the model still receives usable objects
    // and behaves as it would without the recording.
    Kinds.push_back(kind);
    return TXc12ClassFactory::CreateObject(kind, owner);
  }
  std::vector<int> Kinds;
};

TEST(Xc12DataWorkbookTest, DefinedNamesComeFromTheClassFactory) {
  TCountingFactory factory;
  TXc12Manager manager(nullptr, &factory);
  // The list of names is requested during construction; single names follow as they are added.
  EXPECT_THAT(factory.Kinds, ::testing::ElementsAre(xokDefinedNames));
  TXc12DefinedNames& names = manager.GetWorkbook().DefinedNames();
  names.Add("A", -1).SetDeleted(true);
  names.Add("B", -1);  // reuses the deleted slot: nothing new is made
  names.AddBuiltIn(kBuiltInPrintArea, 0);
  // Three names were added but two objects made: B took over A's slot, and the built-in name
  // needed a new one. That is also why the count below is 2.
  EXPECT_THAT(factory.Kinds,
              ::testing::ElementsAre(xokDefinedNames, xokDefinedName, xokDefinedName));
  EXPECT_EQ(names.Count(), 2);
}

// A factory whose answers do not fit what the model asks for.
class TWrongFactory : public TXLSClassFactory {
 public:
  std::unique_ptr<TXLSModelObject> CreateObject(std::uint8_t kind, TXLSModelObject*) override {
    // An object that exists but has the wrong class, so a check for null alone would not notice
    // it.
    if (kind == xokDefinedNames) return std::make_unique<TXc12SheetDrawing>();
    return nullptr;
  }
};

TEST(Xc12DataWorkbookTest, AFactoryThatGivesTheWrongClassIsAnError) {
  TWrongFactory factory;
  // The names are requested in the constructor, so the error arises there and no workbook comes
  // into being. A wrong class is reported like a missing object.
  EXPECT_THAT([&] { TXc12DataWorkbook book(&factory); },
              ::testing::ThrowsMessage<ESpreadsheetCore>(
                  ::testing::StrEq("The class factory gave no object of kind 0")));
  TXc12ClassFactory model;
  // For a kind it does not know, the model's own factory returns null and does not throw; raising
  // the error is left to the code that asked.
  EXPECT_EQ(model.CreateObject(13, nullptr), nullptr);
  EXPECT_EQ(model.CreateObject(255, nullptr), nullptr);
}

// Names and views refer to sheets by position: they follow their sheets, and a name of a
// deleted sheet goes with it. Sheets 0..4 with a name on each, views on sheets 1 and 3.
TEST(Xc12DataWorkbookTest, SheetPositionsFollowInsertedAndDeletedSheets) {
  struct TCase {
    const char* What;
    bool Insert;
    int Index;
    int Count;
    // Sheets remaining after a deletion. Inserting passes the old count of 5 instead and does not
    // read this field.
    int SheetsLeft;
    std::vector<int> Scopes;  // each name's sheet afterwards; -2 for deleted
    int FirstSheet;
    int ActiveTab;
  };
  // Scopes start as -1 for the whole workbook, then 0 to 4. Two sheets inserted at 0 move these to
  // 2 to 6 and the view from 1 and 3 to 3 and 5. Inserting at a sheet's own position moves that
  // sheet too. Deleting active sheet 3 leaves the tab at 3, where old sheet 4 now stands; deleting
  // sheets 3 and 4 leaves three sheets, so the tab drops to 2.
  const TCase cases[] = {
      {"insert in front", true, 0, 2, 7, {-1, 2, 3, 4, 5, 6}, 3, 5},
      {"insert at the active sheet", true, 3, 1, 6, {-1, 0, 1, 2, 4, 5}, 1, 4},
      {"insert at the end", true, 5, 1, 6, {-1, 0, 1, 2, 3, 4}, 1, 3},
      {"delete the first", false, 0, 1, 4, {-1, -2, 0, 1, 2, 3}, 0, 2},
      {"delete the active sheet", false, 3, 1, 4, {-1, 0, 1, 2, -2, 3}, 1, 3},
      {"delete the last two", false, 3, 2, 3, {-1, 0, 1, 2, -2, -2}, 1, 2},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.What);
    TXc12DataWorkbook book;
    book.DefinedNames().Add("Book", -1);
    for (int sheet = 0; sheet < 5; ++sheet)
      book.DefinedNames().Add("Of" + std::to_string(sheet), sheet);
    book.BookViews.GetItems(0).FirstSheet = 1;
    book.BookViews.GetItems(0).ActiveTab = 3;
    if (test.Insert)
      book.SheetsInserted(test.Index, test.Count, 5);
    else
      book.SheetsDeleted(test.Index, test.Count, test.SheetsLeft);
    std::vector<int> scopes;
    // Deleted names keep their place in the list, so there are six entries in every case. They are
    // marked -2 because -1 already means the whole workbook.
    for (int index = 0; index < book.DefinedNames().Count(); ++index) {
      const TXc12DefinedName& name = book.DefinedNames().GetItems(index);
      scopes.push_back(name.GetDeleted() ? -2 : name.GetLocalSheet());
    }
    EXPECT_EQ(scopes, test.Scopes);
    EXPECT_EQ(book.BookViews.GetItems(0).FirstSheet, test.FirstSheet);
    EXPECT_EQ(book.BookViews.GetItems(0).ActiveTab, test.ActiveTab);
  }
  // The first sheets of a new workbook leave its first sheet active.
  TXc12DataWorkbook fresh;
  // With no sheets before, tab 0 refers to nothing yet. Treating this as an ordinary insertion at
  // 0 would push the tab to 1.
  fresh.SheetsInserted(0, 1, 0);
  fresh.SheetsInserted(1, 1, 1);
  EXPECT_EQ(fresh.BookViews.GetItems(0).ActiveTab, 0);
}

}  // namespace
}  // namespace sscore
