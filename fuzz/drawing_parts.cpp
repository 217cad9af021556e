// A chart part and a sheet drawing part: the input read as a whole document of each kind, the way
// `sstool part chart|drawing` reads it (alternate content resolved, every picture given a
// placeholder), then written back.
#include "FuzzSupport.h"

#include "spreadsheet/drawingml/chart/xpgParseChart.h"
#include "spreadsheet/drawingml/xpgParseDrawing.h"

#include <string>
#include <vector>

namespace {

// Every picture's id names a placeholder image, saved back under the same id.
class TPlaceholderImages : public ssruntime::TXPGImageStore {
 public:
  int FindImage(std::string_view, std::string_view imageRId) const override {
    FIds.emplace_back(imageRId);
    return static_cast<int>(FIds.size()) - 1;
  }
  std::string SaveImage(int image) override { return FIds.at(static_cast<std::size_t>(image)); }
  ssruntime::TOPC_XLSX* Package() const override { return nullptr; }

 private:
  mutable std::vector<std::string> FIds;
};

template <typename TDoc>
void ReadAndWrite(const std::uint8_t* data, std::size_t size) {
  try {
    fuzzing::TInputStream in(data, size);
    TPlaceholderImages images;
    TDoc doc;
    doc.SetImages(&images);
    doc.Errors().SetOnError([](ssruntime::TXpgPErrors&) {});
    doc.LoadFromStream(in);
    ssruntime::TMemoryStream out;
    doc.SaveToStream(out);
  } catch (const ssruntime::ESpreadsheet&) {
    // refused with a message
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAndWrite<drawingml::xpgParseChart::TXPGDocXLSXChart>(data, size);
  ReadAndWrite<drawingml::xpgParseDrawing::TXPGDocXLSXDrawing>(data, size);
  return 0;
}
