// Speed and memory of the shared-string table: AddString + AddRef of many distinct texts (the
// time must grow linearly with the count) and of many repeats of a small pool.
#include "spreadsheet/core/styles/Xc12DataSST5.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sscore;

constexpr std::size_t kTextBytes = 20;

// count distinct texts of 20 bytes each, in one buffer so that the inputs cost no allocations.
const std::string& Texts(std::size_t count) {
  static std::string buffer;
  if (buffer.size() < count * kTextBytes) {
    buffer.resize(count * kTextBytes);
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
      std::snprintf(text, sizeof text, "text-%015zu", i);
      buffer.replace(i * kTextBytes, kTextBytes, text, kTextBytes);
    }
  }
  return buffer;
}

std::string_view TextAt(const std::string& buffer, std::size_t index) {
  return std::string_view(buffer).substr(index * kTextBytes, kTextBytes);
}

// Resident set size of the process in bytes.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

void BM_AddDistinct(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string& texts = Texts(count);
  std::size_t memory = 0;
  double residentGrowth = 0;
  for (auto _ : state) {
    const double before = ResidentBytes();
    TXc12DataSST table(nullptr);
    for (std::size_t i = 0; i < count; ++i) table.AddRef(table.AddString(TextAt(texts, i)));
    memory = table.MemoryUsed();
    residentGrowth = ResidentBytes() - before;
    if (table.Count() != static_cast<int>(count)) state.SkipWithError("texts were merged");
    benchmark::DoNotOptimize(table.GetItems(0));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
  state.counters["table_MB"] = static_cast<double>(memory) / 1e6;
  state.counters["rss_growth_MB"] = residentGrowth / 1e6;
  state.counters["bytes_per_text"] = static_cast<double>(memory) / static_cast<double>(count);
}
BENCHMARK(BM_AddDistinct)->Arg(1'000'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond);

void BM_AddPool(benchmark::State& state) {
  constexpr std::size_t kPool = 1'000;
  constexpr std::size_t kAdds = 10'000'000;
  const std::string& texts = Texts(kPool);
  for (auto _ : state) {
    TXc12DataSST table(nullptr);
    for (std::size_t i = 0; i < kAdds; ++i) table.AddRef(table.AddString(TextAt(texts, i % kPool)));
    if (table.Count() != static_cast<int>(kPool)) state.SkipWithError("pool texts not shared");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAdds));
}
BENCHMARK(BM_AddPool)->Unit(benchmark::kMillisecond);

}  // namespace
