// The area lists of xls validations, conditional formats and merged cells under the edits a
// sheet passes to them.
#include "spreadsheet/xls/BIFF_CellAreas5.h"

#include "spreadsheet/xls/BIFF_MergedCells5.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ssxls {
namespace {

// Both corners are inclusive and the column comes before the row, in the order AddArea takes them,
// so {0, 0, 8, 0} is nine columns of one row.
struct TBox {
  int Col1, Row1, Col2, Row2;
};

// Taking the base class lets plain, solid and merged lists be filled alike. AddArea keeps the
// corners as given, even crossed ones, which the Normalize test relies on.
void Fill(TBaseCellAreas97& areas, const std::vector<TBox>& boxes) {
  for (const TBox& box : boxes) areas.AddArea(box.Col1, box.Row1, box.Col2, box.Row2);
}

// "c1,r1:c2,r2" per area, in list order.
std::string Text(const TBaseCellAreas97& areas) {
  std::string text;
  // The list order is part of the result: the expected texts also pin where an edit puts the
  // pieces it makes.
  for (int index = 0; index < areas.Count(); ++index) {
    const TCellArea97& area = areas.Items(index);
    if (!text.empty()) text += ' ';
    text += std::to_string(area.Col1) + ',' + std::to_string(area.Row1) + ':' +
            std::to_string(area.Col2) + ',' + std::to_string(area.Row2);
  }
  return text;
}

TEST(XlsCellAreas, OverlappingAreasFollowTheEdits) {
  struct TCase {
    const char* What;
    std::vector<TBox> Start;
    std::function<void(TCellAreas97&)> Edit;
    const char* Expected;
  };
  // Deleting 1,1:2,2 from 0,0:4,4 gives the top and bottom pieces the full width, so left and
  // right keep only rows 1 to 2. The last two arguments of CopyAreas are offsets: 0,0:0,1 moved by
  // 5,1 lands on 5,1:5,2, which is first cut out of 5,0:6,1, leaving 5,0:6,0 and 6,1:6,1.
  // Inserting a row at 5 splits 0,0:0,9, and the new row 5 belongs to neither half.
  const TCase cases[] = {
      {"deleting the middle third keeps both outer parts",
       {{0, 0, 8, 0}},
       [](TCellAreas97& a) { a.DeleteAreas(3, 0, 5, 0); },
       "0,0:2,0 6,0:8,0"},
      {"deleting a block out of a square: top, bottom, left, right",
       {{0, 0, 4, 4}},
       [](TCellAreas97& a) { a.DeleteAreas(1, 1, 2, 2); },
       "0,0:4,0 0,3:4,4 0,1:0,2 3,1:4,2"},
      {"an area clear of the rectangle stays",
       {{0, 0, 1, 1}, {5, 5, 6, 6}},
       [](TCellAreas97& a) { a.DeleteAreas(5, 5, 9, 9); },
       "0,0:1,1"},
      {"a copy below an area with the same columns joins it",
       {{1, 0, 2, 3}},
       [](TCellAreas97& a) { a.CopyAreas(1, 0, 2, 3, 0, 4); },
       "1,0:2,7"},
      {"a copy elsewhere takes the place of what it covers",
       {{0, 0, 0, 1}, {5, 0, 6, 1}},
       [](TCellAreas97& a) { a.CopyAreas(0, 0, 0, 1, 5, 1); },
       "0,0:0,1 5,0:6,0 6,1:6,1 5,1:5,2"},
      {"a copy inside an area adds nothing",
       {{0, 0, 0, 1}, {5, 0, 6, 9}},
       [](TCellAreas97& a) { a.CopyAreas(0, 0, 0, 1, 5, 2); },
       "0,0:0,1 5,0:6,9"},
      {"a copy past the last column is dropped",
       {{250, 0, 255, 0}},
       [](TCellAreas97& a) { a.CopyAreas(250, 0, 255, 0, 10, 0); },
       "250,0:255,0"},
      {"including cuts areas down and drops those outside",
       {{0, 0, 9, 9}, {20, 20, 21, 21}},
       [](TCellAreas97& a) { a.IncludeArea(2, 3, 4, 5); },
       "2,3:4,5"},
      {"moving clips to the sheet and drops what leaves it",
       {{0, 65530, 1, 65535}, {0, 0, 0, 0}},
       [](TCellAreas97& a) { a.Move(0, 3); },
       "0,65533:1,65535 0,3:0,3"},
      {"moving off the top drops the area",
       {{0, 0, 0, 2}},
       [](TCellAreas97& a) { a.Move(0, -5); },
       ""},
      {"inserting a row inside an area",
       {{0, 0, 0, 9}},
       [](TCellAreas97& a) { a.ShiftAreas(0, 5, 255, 65535, 0, 1); },
       "0,0:0,4 0,6:0,10"},
  };
  for (const TCase& c : cases) {
    TCellAreas97 areas;
    Fill(areas, c.Start);
    c.Edit(areas);
    EXPECT_EQ(Text(areas), c.Expected) << c.What;
  }
}

// A merged area has to stay one rectangle. Cutting columns 3 to 9 off 1,1:3,3 leaves 1,1:2,3 and
// is allowed; cutting out column 2 would leave columns 1 and 3 apart and is refused, as is a shift
// that starts at 2,2 and would move only a part of the area.
TEST(XlsCellAreas, MergedCellsMoveWholeOrRefuse) {
  struct TCase {
    const char* What;
    std::function<void(TSolidCellAreas97&)> Edit;
    const char* Expected;  // nullptr: "Can not change part of a merged cell", nothing changed
  };
  const TCase cases[] = {
      {"rows inserted above shift the area",
       [](TSolidCellAreas97& a) { a.ShiftAreas(0, 0, 255, 65535, 0, 2); }, "1,3:3,5 5,12:6,12"},
      {"a corner of the shifted block inside an area",
       [](TSolidCellAreas97& a) { a.ShiftAreas(2, 2, 255, 65535, 0, 1); }, nullptr},
      {"deleting an area whole", [](TSolidCellAreas97& a) { a.DeleteAreas(0, 0, 4, 4); },
       "5,10:6,10"},
      {"cutting one side off leaves the rest",
       [](TSolidCellAreas97& a) { a.DeleteAreas(3, 0, 9, 4); }, "1,1:2,3 5,10:6,10"},
      {"cutting out the middle", [](TSolidCellAreas97& a) { a.DeleteAreas(2, 0, 2, 9); }, nullptr},
      {"including changes nothing", [](TSolidCellAreas97& a) { a.IncludeArea(0, 0, 0, 0); },
       "1,1:3,3 5,10:6,10"},
  };
  for (const TCase& c : cases) {
    TSolidCellAreas97 areas;
    // The second area shows that a refusal leaves the whole list alone: the shift from 2,2 would
    // carry 5,10:6,10 down a row, yet it must still be at row 10 afterwards.
    Fill(areas, {{1, 1, 3, 3}, {5, 10, 6, 10}});
    // An empty message means that nothing was thrown. Only ESpreadsheetXls is caught, so an
    // exception of an unrelated type fails the test.
    std::string message;
    try {
      c.Edit(areas);
    } catch (const ESpreadsheetXls& error) {
      message = error.what();
    }
    if (c.Expected == nullptr) {
      EXPECT_EQ(message, "Can not change part of a merged cell") << c.What;
      EXPECT_EQ(Text(areas), "1,1:3,3 5,10:6,10") << c.What;
    } else {
      EXPECT_EQ(message, "") << c.What;
      EXPECT_EQ(Text(areas), c.Expected) << c.What;
    }
  }
  // The list is empty here, so Move is refused for solid areas as such and not because of an area
  // it would split.
  TSolidCellAreas97 areas;
  EXPECT_THROW(areas.Move(1, 1), ESpreadsheetXls);
}

// A merged area given to a sheet's list never shares a cell with another: the areas it meets
// become one spanning them all, also those the wider span meets only then.
TEST(XlsCellAreas, MergingAnAreaJoinsTheAreasItMeets) {
  const struct {
    const char* What;
    TBox Area;
    bool Taken;
    // A taken area goes to the end of the list, so merging 1,1:3,3 again moves it from first to
    // last. 3,3:4,3 meets only 1,1:3,3 at first; their span 1,1:4,3 then covers 4,2 and so takes
    // in 4,2:6,2, giving 1,1:6,3. A refused area leaves list and order unchanged.
    const char* Expected;
  } cases[] = {
      {"apart", {8, 0, 9, 1}, true, "1,1:3,3 4,2:6,2 5,10:6,10 8,0:9,1"},
      {"the same area again", {1, 1, 3, 3}, true, "4,2:6,2 5,10:6,10 1,1:3,3"},
      {"over one corner", {3, 3, 3, 4}, true, "4,2:6,2 5,10:6,10 1,1:3,4"},
      {"reaching the second through the first", {3, 3, 4, 3}, true, "5,10:6,10 1,1:6,3"},
      {"past the last column", {250, 0, 256, 0}, false, "1,1:3,3 4,2:6,2 5,10:6,10"},
      {"corners crossed", {4, 4, 3, 3}, false, "1,1:3,3 4,2:6,2 5,10:6,10"},
  };
  for (const auto& c : cases) {
    TMergedCells areas;
    Fill(areas, {{1, 1, 3, 3}, {4, 2, 6, 2}, {5, 10, 6, 10}});
    EXPECT_EQ(areas.Merge(c.Area.Col1, c.Area.Row1, c.Area.Col2, c.Area.Row2), c.Taken) << c.What;
    EXPECT_EQ(Text(areas), c.Expected) << c.What;
  }
}

TEST(XlsCellAreas, BoundsAndNormalizedCorners) {
  TCellAreas97 areas;
  // An empty list has bounds too, with 0 as its last row.
  EXPECT_EQ(areas.GetBounds().Row2, 0);
  // The first area has both its columns and its rows crossed. The bounds need both areas: row 9
  // and column 2 come from the first, row 1 and column 8 from the second.
  Fill(areas, {{4, 9, 2, 3}, {7, 1, 8, 1}});
  areas.Normalize();
  EXPECT_EQ(Text(areas), "2,3:4,9 7,1:8,1");
  const TCellRect97 bounds = areas.GetBounds();
  EXPECT_EQ(bounds.Row1, 1);
  EXPECT_EQ(bounds.Row2, 9);
  EXPECT_EQ(bounds.Col1, 2);
  EXPECT_EQ(bounds.Col2, 8);
}

}  // namespace
}  // namespace ssxls
