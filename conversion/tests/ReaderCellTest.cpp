// A cell as the record loop reads it, NULL flag and text in one call, from a reader and from the
// chosen columns of one: the same NULLs and texts as IsNull and ReadFilteredValue give.
#include "conversion/UDataReader.h"

#include "SessionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversion {
namespace {

constexpr const char* kNull = "<null>";

// Rows in memory where kNull stands for NULL; filtered values are the raw ones in brackets.
class TNullsReader : public testing::TMemoryReader {
 public:
  bool IsNull(int column) const override { return GetValue(column) == kNull; }
  std::string FilteredValue(int column) const override {
    return IsNull(column) ? std::string() : "[" + GetValue(column) + "]";
  }
};

struct TCell {
  bool Read;  // false for NULL
  std::string Text;
  bool operator==(const TCell&) const = default;
};

std::vector<TCell> ReadRow(const TDataReader& reader) {
  std::vector<TCell> cells;
  std::string value = "left over";
  for (int column = 0; column < reader.GetColumnCount(); ++column) {
    const bool read = reader.ReadCell(column, value);
    cells.push_back({read, value});
  }
  return cells;
}

TEST(ReaderCellTest, CellsOfAReaderAndOfItsChosenColumns) {
  TNullsReader inner;
  inner.Names = {"A", "B", "C"};
  inner.Rows = {{"1", kNull, ""}};
  inner.Open();
  EXPECT_EQ(ReadRow(inner), (std::vector<TCell>{{true, "[1]"}, {false, ""}, {true, "[]"}}));

  // Chosen columns in another order; -1 is a column the source no longer has: NULL.
  TPartColumnDataReader part(inner, {2, -1, 1, 0});
  EXPECT_EQ(ReadRow(part),
            (std::vector<TCell>{{true, "[]"}, {false, ""}, {false, ""}, {true, "[1]"}}));
  for (int column = 0; column < part.GetColumnCount(); ++column) {
    std::string value;
    part.ReadFilteredValue(column, value);
    EXPECT_EQ(ReadRow(part)[static_cast<std::size_t>(column)], (TCell{!part.IsNull(column), value}))
        << "column " << column;
  }
}

}  // namespace
}  // namespace conversion
