#include "spreadsheet/core/model/Xc12SheetViews5.h"

#include <gtest/gtest.h>

namespace sscore {
namespace {

TEST(Xc12SheetViewsTest, NewSheetViewShowsEverythingWithA1Selected) {
  TXc12SheetViews views;
  AddDefaultSheetView(views);
  ASSERT_EQ(views.Count(), 1);
  TXc12SheetView& view = views.GetItems(0);
  EXPECT_EQ(view.ZoomScale, 100);
  EXPECT_EQ(view.ColorId, 64);
  EXPECT_TRUE(view.ShowGridLines && view.ShowRowColHeaders && view.ShowZeros);
  EXPECT_FALSE(view.Pane.Present);
  EXPECT_EQ(view.Pane.XSplit, 0);
  EXPECT_EQ(view.TopLeftCell.Col1, -1);
  ASSERT_EQ(view.Selections.Count(), 1);
  const TXc12Selection& selection = view.Selections.GetItems(0);
  EXPECT_EQ(selection.ActiveCol, 0);
  EXPECT_EQ(selection.ActiveRow, 0);
  EXPECT_EQ(selection.Sqref.GetAsString(), "A1");

  // A reset selection holds A1 again, never an empty list; a reset view drops its selections
  // and pane but keeps the chart sheets' zoom-to-fit.
  TXc12Selection& changed = view.Selections.GetItems(0);
  changed.Sqref.Clear();
  ASSERT_TRUE(changed.Sqref.AddRef("B2:C9"));
  changed.ActiveCol = 4;
  changed.Reset();
  EXPECT_EQ(changed.Sqref.GetAsString(), "A1");
  EXPECT_EQ(changed.ActiveCol, 0);
  view.ZoomToFit = true;
  view.ZoomScale = 55;
  view.Pane.Present = true;
  view.Pane.YSplit = 3;
  view.Reset();
  EXPECT_EQ(view.ZoomScale, 100);
  EXPECT_FALSE(view.Pane.Present);
  EXPECT_EQ(view.Pane.YSplit, 0);
  EXPECT_EQ(view.Selections.Count(), 0);
  EXPECT_TRUE(view.ZoomToFit);
}

}  // namespace
}  // namespace sscore
