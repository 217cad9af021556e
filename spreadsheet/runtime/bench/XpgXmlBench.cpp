// Throughput of the XML reader and writer over synthetic sheet data (~50 MB).
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPXML.h"

#include "spreadsheet/runtime/bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ssruntime;

constexpr int kRows = 200'000;
constexpr int kColumns = 8;

std::string ColumnName(int column) {
  return std::string(1, static_cast<char>('A' + column));
}

const std::string& SheetXml() {
  static const std::string xml = [] {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet><sheetData>";
    for (int row = 1; row <= kRows; ++row) {
      text += "<row r=\"" + std::to_string(row) + "\" spans=\"1:8\">";
      for (int column = 0; column < kColumns; ++column)
        text += "<c r=\"" + ColumnName(column) + std::to_string(row) + "\" t=\"s\"><v>" +
                std::to_string(row * kColumns + column) + "</v></c>";
      text += "</row>";
    }
    return text + "</sheetData></worksheet>";
  }();
  return xml;
}

class TCountingReader : public TXpgReadXML {
 public:
  std::size_t Tags = 0;
  std::size_t ValueBytes = 0;
  void BeginTag() override {
    ++Tags;
    for (int i = 0; i < Attributes().Count(); ++i) ValueBytes += Attributes().GetValues(i).size();
    if (IsTagV() && HasText()) ValueBytes += GetText().size();
  }
};

void BM_ReaderParse(benchmark::State& state) {
  const std::string& xml = SheetXml();
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), xml.size());
  TCountingReader reader;
  std::size_t allocations = 0;
  for (auto _ : state) {
    stream.SetPosition(0);
    reader.Tags = 0;
    const std::size_t before = gAllocations.load();
    benchmark::DoNotOptimize(reader.Parse(stream));
    allocations = gAllocations.load() - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
  state.counters["tags"] = static_cast<double>(reader.Tags);
  state.counters["allocations_per_parse"] = static_cast<double>(allocations);
}
BENCHMARK(BM_ReaderParse)->Unit(benchmark::kMillisecond);

// Counts and drops the bytes, so the figure is the writer's own, not a memory stream's growth.
class TCountingSink : public TStream {
 public:
  std::int64_t Written = 0;
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t count) override {
    Written += static_cast<std::int64_t>(count);
    return count;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return Written; }
};

void BM_Writer(benchmark::State& state) {
  std::string cellNames[kColumns];
  for (int column = 0; column < kColumns; ++column) cellNames[column] = ColumnName(column);
  std::size_t written = 0;
  TCountingSink stream;
  for (auto _ : state) {
    stream.Written = 0;
    TXpgWriteXML writer;
    writer.BeginWrite(stream);
    writer.BeginElement("worksheet");
    writer.BeginElement("sheetData");
    std::string reference;
    for (int row = 1; row <= kRows; ++row) {
      const std::string rowText = std::to_string(row);
      writer.AddAttribute("r", rowText);
      writer.AddAttribute("spans", "1:8");
      writer.BeginElement("row");
      for (int column = 0; column < kColumns; ++column) {
        reference = cellNames[column];
        reference += rowText;
        writer.AddAttribute("r", reference);
        writer.AddAttribute("t", "s");
        writer.BeginElement("c");
        writer.SimpleTextElement("v", std::to_string(row * kColumns + column));
        writer.EndElement();
      }
      writer.EndElement();
    }
    writer.EndElement();
    writer.EndElement();
    written = static_cast<std::size_t>(stream.Written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
  state.counters["output_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_Writer)->Unit(benchmark::kMillisecond);

}  // namespace
