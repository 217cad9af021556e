// Rows of 10 cells through the sheet data's read and write events, in memory: cells per second
// and heap allocations per row once warm (the goal is none).
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include "spreadsheet/runtime/bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <typeinfo>

namespace {

namespace xlsx = spreadsheetml::xpgParserXLSX;

constexpr int kRows = 100'000;
constexpr int kColumns = 10;

// Fills a cell of the given row and column: numbers, shared-string indexes, a formula in every
// tenth row's last column, a style on every third column. No allocation once the item's
// strings have grown.
void FillCell(xlsx::TCT_Cell& cell, int row, int column) {
  char text[32];
  text[0] = static_cast<char>('A' + column);
  auto end = std::to_chars(text + 1, text + sizeof text, row).ptr;
  cell.FR.assign(text, end);
  end = std::to_chars(text, text + sizeof text, row * kColumns + column).ptr;
  cell.FV.assign(text, end);
  cell.FT = column == 1 || column == 5 ? xlsx::kST_CellType_s : xlsx::kST_CellType_n;
  cell.FS = column % 3 == 0 ? 1 : 0;
  if (column == kColumns - 1 && row % 10 == 0) cell.F().FText.assign("SUM(A1:I1)");
}

// Binds the write events to kRows rows of kColumns cells; Rewind starts again at the top.
class TRowSource {
 public:
  explicit TRowSource(xlsx::TXPGDocXLSX& doc) {
    auto& data = doc.GetWorksheet().SheetData();
    data.SetOnWriteItem([this](xlsx::TCT_Row* item, bool& more) {
      if (FRow == kRows) return;
      item->Clear();
      item->FR = ++FRow;
      FColumn = 0;
      more = true;
    });
    data.Item().SetOnWriteItem([this](xlsx::TCT_Cell* cell, bool& more) {
      if (FColumn == kColumns) return;
      FillCell(*cell, FRow, FColumn++);
      more = true;
    });
  }
  void Rewind() { FRow = 0; }

 private:
  int FRow = 0, FColumn = 0;
};

const std::string& SheetXml() {
  static const std::string xml = [] {
    xlsx::TXPGDocXLSX doc;
    TRowSource source(doc);
    ssruntime::TMemoryStream out;
    doc.SaveToStream(out, typeid(xlsx::TCT_Worksheet));
    return out.ToString();
  }();
  return xml;
}

void BM_SheetDataRead(benchmark::State& state) {
  const std::string& xml = SheetXml();
  ssruntime::TMemoryStream in;
  in.WriteBuffer(xml.data(), xml.size());
  xlsx::TXPGDocXLSX doc;
  auto& data = doc.GetWorksheet().SheetData();
  std::size_t rows = 0, bytes = 0;
  data.SetOnReadItem([&](xlsx::TCT_Row&) { ++rows; });
  data.Item().SetOnReadItem(
      [&](xlsx::TCT_Cell& cell) { bytes += cell.FR.size() + cell.FV.size() + cell.FT; });
  std::size_t allocations = 0;
  for (auto _ : state) {
    in.SetPosition(0);
    const std::size_t before = gAllocations.load();
    doc.LoadFromStream(in);
    allocations = gAllocations.load() - before;
  }
  if (rows != static_cast<std::size_t>(kRows) * state.iterations()) state.SkipWithError("rows");
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
  state.counters["allocs_per_row"] = static_cast<double>(allocations) / kRows;
}
BENCHMARK(BM_SheetDataRead)->Unit(benchmark::kMillisecond);

void BM_SheetDataWrite(benchmark::State& state) {
  xlsx::TXPGDocXLSX doc;
  TRowSource source(doc);
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out, typeid(xlsx::TCT_Worksheet));  // warm: the stream has its memory
  std::size_t allocations = 0, size = 0;
  for (auto _ : state) {
    source.Rewind();
    out.SetPosition(0);  // the stream keeps its memory from the last round
    const std::size_t before = gAllocations.load();
    doc.SaveToStream(out, typeid(xlsx::TCT_Worksheet));
    allocations = gAllocations.load() - before;
    size = out.Size();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["allocs_per_row"] = static_cast<double>(allocations) / kRows;
}
BENCHMARK(BM_SheetDataWrite)->Unit(benchmark::kMillisecond);

}  // namespace
