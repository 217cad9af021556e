/*
 * Exercises the conditional formatting and data validation models without any workbook around
 * them. The tests add items to a list, change them through the references that Add returns, and
 * read them back to see what a new item holds, what a reset clears and how far a copy is separate
 * from its source. Compiled formulas are tied to their text: replacing the text of one formula
 * drops its compiled bytes. References stay in use while their list grows, so the lists have to
 * keep items at fixed addresses.
 */
#include "spreadsheet/core/model/Xc12ConditionalFormats5.h"

#include "spreadsheet/core/model/Xc12DataValidations5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sscore {
namespace {

TEST(Xc12ConditionalFormatsTest, NewRuleLeavesItsEnumerationsUnassigned) {
  TXc12ConditionalFormattings formats;
  TXc12CfRule& rule = formats.Add().Rules.Add();
  EXPECT_EQ(rule.Type, kCfUnassigned);
  EXPECT_EQ(rule.Operator, kCfUnassigned);
  EXPECT_EQ(rule.TimePeriod, kCfUnassigned);
  EXPECT_TRUE(rule.AboveAverage);
  EXPECT_EQ(rule.Dxf, nullptr);
  EXPECT_EQ(rule.DataBar.MinLength, 10u);
  EXPECT_EQ(rule.DataBar.MaxLength, 90u);
  EXPECT_EQ(rule.DataBar.Color.ColorType, ssruntime::exctUnassigned);
  EXPECT_EQ(rule.IconSet.IconSet, kIconSet3TrafficLights1);
  EXPECT_TRUE(rule.IconSet.Percent && rule.IconSet.ShowValue);
}

TEST(Xc12ConditionalFormatsTest, FormulasOutsideZeroToTwoRaiseAndASetDropsTheCompiledForm) {
  TXc12CfRule rule;
  rule.SerFormulas(1, "A1>0");
  rule.SetCompiled(1, {0x24, 0x00, 0x00, 0x00, 0x00});
  rule.SetCompiled(2, {0x1E, 0x01, 0x00});
  // Bytes compiled from "A1>0" would no longer match the new text, so setting formula 1 has to
  // empty them.
  rule.SerFormulas(1, "A1>1");
  EXPECT_EQ(rule.GetFormulas(1), "A1>1");
  EXPECT_TRUE(rule.GetCompiled(1).empty());
  EXPECT_EQ(rule.GetCompiled(2).size(), 3u);  // the other formulas keep theirs
  // The valid indexes are 0 to 2. The values -1 and 3 lie just outside, and 255 is what -1 becomes
  // when narrowed to an unsigned byte.
  for (int index : {-1, 3, 255}) {
    SCOPED_TRACE(index);
    EXPECT_THAT([&] { (void)rule.GetFormulas(index); },
                ::testing::ThrowsMessage<ESpreadsheetCore>(::testing::StrEq("Index out of range")));
    EXPECT_THAT([&] { rule.SerFormulas(index, "1"); },
                ::testing::ThrowsMessage<ESpreadsheetCore>(::testing::StrEq("Index out of range")));
  }
}

TEST(Xc12ConditionalFormatsTest, ResetClearsScalesAndBarsButKeepsIconValues) {
  TXc12CfRule rule;
  ssruntime::TXc12Color color;
  color.RGB = 0xFF00FF00;
  color.ColorType = 1;
  EXPECT_EQ(rule.ColorScale.Colors.Add(color), 0);
  color.RGB = 0xFFFF0000;  // the list holds its own copy
  ssruntime::TXc12Color stored;
  // Fills the caller's variable, so what is compared below is the list's value and not the changed
  // local color.
  rule.ColorScale.Colors.GetItems(0, stored);
  EXPECT_EQ(stored.RGB, 0xFF00FF00u);
  rule.ColorScale.Cfvos.Add().Val = "10";
  rule.DataBar.MinLength = 0;
  rule.DataBar.Min.Val = "5";
  rule.IconSet.Reverse = true;
  rule.IconSet.Cfvos.Add().Val = "33";
  rule.Type = 3;
  rule.SerFormulas(0, "TRUE");
  rule.Reset();
  EXPECT_EQ(rule.Type, kCfUnassigned);
  EXPECT_EQ(rule.GetFormulas(0), "");
  EXPECT_EQ(rule.ColorScale.Colors.Count(), 0);
  EXPECT_EQ(rule.ColorScale.Cfvos.Count(), 0);
  EXPECT_EQ(rule.DataBar.MinLength, 10u);
  EXPECT_EQ(rule.DataBar.Min.Val, "");
  EXPECT_FALSE(rule.IconSet.Reverse);
  // The flags of the icon set go back to their defaults, but the value added above remains, so
  // values added after a Reset join the old ones.
  EXPECT_EQ(rule.IconSet.Cfvos.Count(), 1);
}

TEST(Xc12ConditionalFormatsTest, AssignCopiesAreasAndRulesWhole) {
  TXc12ConditionalFormattings formats;
  TXc12ConditionalFormatting& source = formats.Add();
  ASSERT_TRUE(source.Sqref.AddRef("B2:C4"));
  source.Pivot = true;
  TXc12CfRule& rule = source.Rules.Add();
  rule.SerFormulas(0, "B2>1");
  rule.IconSet.Cfvos.Add().Val = "50";
  TXc12ConditionalFormatting& copy = formats.Add();
  copy.Assign(source);
  // Source and rule change after Assign. If the copy shared the areas or the nested icon values,
  // it would show the moved area or "changed" below.
  source.Sqref.Move(1, 1);
  rule.IconSet.Cfvos.GetItems(0).Val = "changed";
  EXPECT_TRUE(copy.Pivot);
  EXPECT_EQ(copy.Sqref.GetAsString(), "B2:C4");
  ASSERT_EQ(copy.Rules.Count(), 1);
  EXPECT_EQ(copy.Rules.GetItems(0).GetFormulas(0), "B2>1");
  EXPECT_EQ(copy.Rules.GetItems(0).IconSet.Cfvos.GetItems(0).Val, "50");
  // Counted from zero, B2:C4 covers columns 1 to 2 and rows 1 to 3. Column 2, row 3 is its last
  // cell C4, while columns 3 to 5 of row 0 lie outside it.
  EXPECT_TRUE(copy.Intersects(2, 3, 2, 3));
  EXPECT_FALSE(copy.Intersects(3, 0, 5, 0));
}

TEST(Xc12ConditionalFormatsTest, ValidationsFollowShiftsAndClearResetsTheList) {
  TXc12DataValidations validations;
  validations.DisablePrompts = true;
  validations.XWindow = 12;
  TXc12DataValidation& item = validations.Add();
  ASSERT_TRUE(item.Sqref.AddRef("A1:A10"));
  item.Formula1 = "\"a,b\"";
  item.Prompt = "pick";
  TXc12DataValidation& copy = validations.Add();
  copy.Assign(item);
  // The first argument gives rows 0 to 1048575 and columns 0 to 16383 as the region to shift, here
  // the whole sheet. Moving by 2 columns and 0 rows turns A1:A10 into C1:C10.
  copy.ShiftAreas({0, 1048575, 0, 16383}, 2, 0);
  EXPECT_EQ(item.Sqref.GetAsString(), "A1:A10");
  EXPECT_EQ(copy.Sqref.GetAsString(), "C1:C10");
  EXPECT_EQ(copy.Formula1, "\"a,b\"");
  EXPECT_EQ(copy.Prompt, "pick");
  EXPECT_EQ(&validations.GetItems(1), &copy);
  copy.Reset();
  EXPECT_EQ(copy.Sqref.Count(), 0);
  EXPECT_EQ(copy.Formula1, "");
  // Reset above emptied one item and left it in the list. Clear removes the items and also
  // restores the settings of the list itself.
  validations.Clear();
  EXPECT_EQ(validations.Count(), 0);
  EXPECT_FALSE(validations.DisablePrompts);
  EXPECT_EQ(validations.XWindow, 0u);
}

}  // namespace
}  // namespace sscore
