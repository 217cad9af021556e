// A chart part and a sheet drawing part: the input read as a whole document of each kind, the way
// `sstool part chart|drawing` reads it (alternate content resolved, every picture given a
// placeholder), then written back.
#include "FuzzSupport.h"

#include "spreadsheet/drawingml/chart/xpgParseChart.h"
#include "spreadsheet/drawingml/xpgDrawingParts.h"
#include "spreadsheet/drawingml/xpgParseDrawing.h"

#include <string>
#include <vector>

namespace {

// Every picture keeps its id.
using TPlaceholderImages = drawingml::TXPGKeptImageIds;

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
