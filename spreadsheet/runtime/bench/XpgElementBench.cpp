// Loading a large part through generated element classes (the relationships unit): names as the
// unit knows them, the same part with every prefix rebound (mapped to the usual ones), and
// without any declaration (no namespace work at all).
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgParseOPC.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ssruntime;

constexpr int kItems = 200'000;

std::string Part(const std::string& open, const std::string& prefix) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + open;
  for (int i = 1; i <= kItems; ++i)
    xml += "<" + prefix + "Relationship Id=\"rId" + std::to_string(i) +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "worksheet\" Target=\"worksheets/sheet" +
           std::to_string(i) + ".xml\"/>";
  return xml + "</" + prefix + "Relationships>";
}

void Load(benchmark::State& state, const std::string& xml) {
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), xml.size());
  for (auto _ : state) {
    xpgParseOPC::TXPGDocOPC doc;
    stream.SetPosition(0);
    doc.LoadFromStream(stream);
    if (doc.GetRelationships().Relationship().Count() != kItems) state.SkipWithError("lost items");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void BM_RelationshipsUsualPrefix(benchmark::State& state) {
  static const std::string xml = Part(
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">", "");
  Load(state, xml);
}
BENCHMARK(BM_RelationshipsUsualPrefix)->Unit(benchmark::kMillisecond);

void BM_RelationshipsReboundPrefix(benchmark::State& state) {
  static const std::string xml = Part(
      "<p:Relationships xmlns:p=\"http://schemas.openxmlformats.org/package/2006/relationships\">",
      "p:");
  Load(state, xml);
}
BENCHMARK(BM_RelationshipsReboundPrefix)->Unit(benchmark::kMillisecond);

void BM_RelationshipsNoDeclaration(benchmark::State& state) {
  static const std::string xml = Part("<Relationships>", "");
  Load(state, xml);
}
BENCHMARK(BM_RelationshipsNoDeclaration)->Unit(benchmark::kMillisecond);

}  // namespace
