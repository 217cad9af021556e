// Cutting a rectangle out of a cell area, shared by the workbook's and the xls sheets' area lists.
#pragma once

namespace sscore {

// The parts of area left when rect is cut out of it: the strips above and below rect at the
// area's full width, then the strips left and right of rect between them. Returns their count.
template <typename TRect>
int SplitAround(const TRect& area, const TRect& rect, TRect parts[4]) {
  int count = 0;
  const bool top = area.Row1 < rect.Row1;
  const bool bottom = area.Row2 > rect.Row2;
  if (top) parts[count++] = {area.Row1, rect.Row1 - 1, area.Col1, area.Col2};
  if (bottom) parts[count++] = {rect.Row2 + 1, area.Row2, area.Col1, area.Col2};
  const int row1 = top ? rect.Row1 : area.Row1;
  const int row2 = bottom ? rect.Row2 : area.Row2;
  if (area.Col1 < rect.Col1) parts[count++] = {row1, row2, area.Col1, rect.Col1 - 1};
  if (area.Col2 > rect.Col2) parts[count++] = {row1, row2, rect.Col2 + 1, area.Col2};
  return count;
}

}  // namespace sscore
