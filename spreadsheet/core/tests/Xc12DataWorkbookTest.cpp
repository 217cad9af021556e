#include "spreadsheet/core/model/Xc12DataWorkbook5.h"

#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace sscore {
namespace {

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

TEST(Xc12DataWorkbookTest, NewWorkbookCarriesTheVersionsEveryWrittenFileClaims) {
  TXc12DataWorkbook book;
  ExpectNewWorkbook(book);
  EXPECT_EQ(book.OleSize, ssruntime::TXLSCellArea());
}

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
  EXPECT_EQ(book.WorkbookPr.ShowObjects, kShowObjectsNone);
  EXPECT_EQ(book.WorkbookPr.DefaultThemeVersion, 124226u);

  book.Clear();
  ExpectNewWorkbook(book);
  EXPECT_EQ(book.BookViews.GetItems(0).ActiveTab, 0);
  EXPECT_EQ(book.PivotCaches.Count(), 0);
  EXPECT_EQ(book.FunctionGroups.Count(), 0);
  EXPECT_EQ(book.OleSize, (ssruntime::TXLSCellArea{0, 9, 0, 3}));
}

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
    Kinds.push_back(kind);
    return TXc12ClassFactory::CreateObject(kind, owner);
  }
  std::vector<int> Kinds;
};

TEST(Xc12DataWorkbookTest, DefinedNamesComeFromTheClassFactory) {
  TCountingFactory factory;
  TXc12Manager manager(nullptr, &factory);
  EXPECT_THAT(factory.Kinds, ::testing::ElementsAre(xokDefinedNames));
  TXc12DefinedNames& names = manager.GetWorkbook().DefinedNames();
  names.Add("A", -1).SetDeleted(true);
  names.Add("B", -1);  // reuses the deleted slot: nothing new is made
  names.AddBuiltIn(kBuiltInPrintArea, 0);
  EXPECT_THAT(factory.Kinds,
              ::testing::ElementsAre(xokDefinedNames, xokDefinedName, xokDefinedName));
  EXPECT_EQ(names.Count(), 2);
}

// A factory whose answers do not fit what the model asks for.
class TWrongFactory : public TXLSClassFactory {
 public:
  std::unique_ptr<TXLSModelObject> CreateObject(std::uint8_t kind, TXLSModelObject*) override {
    if (kind == xokDefinedNames) return std::make_unique<TXc12SheetDrawing>();
    return nullptr;
  }
};

TEST(Xc12DataWorkbookTest, AFactoryThatGivesTheWrongClassIsAnError) {
  TWrongFactory factory;
  EXPECT_THAT([&] { TXc12DataWorkbook book(&factory); },
              ::testing::ThrowsMessage<ESpreadsheetCore>(
                  ::testing::StrEq("The class factory gave no object of kind 0")));
  TXc12ClassFactory model;
  EXPECT_EQ(model.CreateObject(13, nullptr), nullptr);
  EXPECT_EQ(model.CreateObject(255, nullptr), nullptr);
}

}  // namespace
}  // namespace sscore
