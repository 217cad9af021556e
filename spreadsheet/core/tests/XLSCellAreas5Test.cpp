/*
 * Checks lists of cell rectangles by writing them as reference text, changing them and reading the
 * text back. Two kinds share the base TBaseCellAreas: TCellAreas may be cut into pieces, while
 * TSolidCellAreas holds merged cells and refuses any change that would leave part of one behind in
 * more than one rectangle. The text follows list order, so expected results also fix where new
 * pieces land.
 */
#include "spreadsheet/core/cells/XLSCellAreas5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace sscore {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A failed parse is reported with its text but does not stop the test, as EXPECT is not fatal.
TXLSCellArea Rect(std::string_view text) {
  TXLSCellArea area;
  EXPECT_TRUE(ssruntime::AreaStrToArea(text, area)) << text;
  return area;
}

struct TAreaCase {
  const char* name;
  bool merged;  // TSolidCellAreas, else TCellAreas
  const char* start;
  std::function<void(TBaseCellAreas&)> change;
  const char* result;
};

TEST(CellAreas, OperationsOnBothKinds) {
  // An area that is cut loses its place and its pieces go to the end: "A1:B2 F6" without A1:A2
  // gives "F6 B1:B2". Offsets are columns first, then rows. A rectangle ending at XFD1048576
  // reaches the sheet's last cell, so shifting it acts like inserting rows: A1:B8 splits at row 5
  // and A5:B8 becomes A6:B9.
  const TAreaCase cases[] = {
      {"text round trip", false, "A1 B2:C3", [](auto&) {}, "A1 B2:C3"},
      {"deleting the middle leaves four parts", false, "A1:D4",
       [](auto& l) { l.DeleteAreas(Rect("B2:C3")); }, "A1:D1 A4:D4 A2:A3 D2:D3"},
      {"deleting misses an area outside", false, "A1:B2 F6",
       [](auto& l) { l.DeleteAreas(Rect("A1:A2")); }, "F6 B1:B2"},
      {"including cuts every area to the rectangle", false, "A1:D4 F1:G2",
       [](auto& l) { l.IncludeArea(Rect("C3:H9")); }, "C3:D4"},
      {"shifting rows down moves an area inside", false, "A5:B6",
       [](auto& l) { l.ShiftAreas(Rect("A5:XFD1048576"), 0, 1); }, "A6:B7"},
      {"shifting keeps the part outside", false, "C3 A1:B8",
       [](auto& l) { l.ShiftAreas(Rect("A5:XFD1048576"), 0, 1); }, "C3 A1:B4 A6:B9"},
      {"copying merges with a touching area", false, "A1:A2",
       [](auto& l) { l.CopyAreas(Rect("A1:A2"), 0, 2); }, "A1:A4"},
      {"moving off the sheet drops an area", false, "A1 C3:D4", [](auto& l) { l.Move(-1, 0); },
       "B3:C4"},
      {"deleting a merged area's edge", true, "A1:D4",
       [](auto& l) { l.DeleteAreas(Rect("A4:D4")); }, "A1:D3"},
      {"deleting whole merged areas", true, "A1:B2 D4:E5",
       [](auto& l) { l.DeleteAreas(Rect("A1:C3")); }, "D4:E5"},
      {"adding an overlapping merged area joins them", true, "A1:C3",
       [](auto& l) { l.IncludeArea(Rect("B2:D4")); }, "A1:D4"},
      {"shifting merged areas by rows", true, "A5:B6 A1:B2",
       [](auto& l) { l.ShiftAreas(Rect("A5:XFD1048576"), 0, 2); }, "A7:B8 A1:B2"},
      {"copying a merged area beside itself", true, "A1:B2",
       [](auto& l) { l.CopyAreas(Rect("A1:B2"), 3, 0); }, "A1:B2 D1:E2"},
      {"a copy onto a merged area is refused", true, "A1:B2 C1:D2",
       [](auto& l) { l.CopyAreas(Rect("A1:B2"), 1, 0); }, "A1:B2 C1:D2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCellAreas overlapping;
    TSolidCellAreas merged;
    // The cast gives both branches one type, so the reference binds to the chosen list and not to
    // a copy.
    TBaseCellAreas& list = c.merged ? static_cast<TBaseCellAreas&>(merged) : overlapping;
    ASSERT_TRUE(list.SetAsString(c.start));
    c.change(list);
    EXPECT_EQ(list.GetAsString(), c.result);
  }
}

TEST(CellAreas, MergedAreasRefuseToBeCut) {
  const auto refused =
      ThrowsMessage<ssruntime::ESpreadsheet>(StrEq("Can not change part of a merged cell"));
  TSolidCellAreas merged;
  ASSERT_TRUE(merged.SetAsString("A1:D4 F1:G2"));
  EXPECT_THAT([&] { merged.DeleteAreas(Rect("C3")); }, refused);
  EXPECT_THAT([&] { merged.DeleteAreas(Rect("G2")); }, refused);  // F1:G1 and F2 would be left
  EXPECT_THAT([&] { merged.ShiftAreas(Rect("B2:XFD1048576"), 0, 1); }, refused);
  // The refused calls must leave the list untouched, including areas that could have been changed.
  EXPECT_EQ(merged.GetAsString(), "A1:D4 F1:G2");
  EXPECT_THAT([&] { merged.Move(1, 1); }, ThrowsMessage<ssruntime::ESpreadsheet>(
                                              StrEq("TSolidCellAreas.Move not implemented")));
}

TEST(CellAreas, LookupsAndReferenceText) {
  TCellAreas areas;
  ASSERT_TRUE(areas.SetAsString("B2:C3  E5"));
  EXPECT_EQ(areas.Count(), 2);
  // Columns and rows count from 0, column first, so (2, 2) is C3. The result is the area's
  // position in the list, or -1.
  EXPECT_EQ(areas.CellInAreas(2, 2), 0);  // C3, on the border
  EXPECT_EQ(areas.CellInAreas(4, 4), 1);
  EXPECT_EQ(areas.CellInAreas(3, 3), -1);
  EXPECT_EQ(areas.Find(1, 1, 2, 2), 0);
  // B2 is the corner of B2:C3, and HasInside does not count border cells.
  EXPECT_TRUE(areas.GetItems(0).HasInside(1, 1) == false);
  EXPECT_TRUE(areas.Intersects(Rect("C1:D2")));
  EXPECT_FALSE(areas.Intersects(Rect("D1:D4")));

  // Text that is no reference adds nothing, and the caller hears of it.
  for (const char* text : {"nonsense", "B:A", "A0", ":A1", "XFE1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(areas.AddRef(text));
  }
  EXPECT_EQ(areas.Count(), 2);
  // One bad word makes the result false, yet the valid references around it replace the previous
  // contents.
  EXPECT_FALSE(areas.SetAsString("A1 junk C3:D4"));
  EXPECT_EQ(areas.GetAsString(), "A1 C3:D4");
  EXPECT_TRUE(areas.AddRef("Sheet1!F1:F2"));
  EXPECT_EQ(areas.Last().GetAsString(), "F1:F2");

  TCellRefs refs;
  EXPECT_TRUE(refs.AddRef("C7"));
  EXPECT_FALSE(refs.AddRef("7C"));
  ASSERT_EQ(refs.Count(), 1);
  EXPECT_EQ(refs.GetItems(0).GetAsString(), "C7");
}

}  // namespace
}  // namespace sscore
