// The picture size probes (PNG, JPEG, EMF, WMF) over any bytes: no fault, the stream back at its
// start afterwards, and the same answer from the stream and from the bytes in memory.
#include "FuzzSupport.h"

#include "spreadsheet/core/model/Xc12Graphics.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (const auto type : {sscore::xgtJpeg, sscore::xgtPng, sscore::xgtEmf, sscore::xgtWmf}) {
    fuzzing::TInputStream stream(data, size);
    int width = -1;
    int height = -1;
    const bool found = sscore::TXc12GraphicImages::CalcSize(stream, type, width, height);
    if (stream.Position() != 0) fuzzing::Fail("the probe leaves the stream away from its start");
    int memoryWidth = -1;
    int memoryHeight = -1;
    const bool memoryFound =
        sscore::TXc12GraphicImages::CalcSize(bytes, type, memoryWidth, memoryHeight);
    if (found != memoryFound || (found && (width != memoryWidth || height != memoryHeight)))
      fuzzing::Fail(
          "the probes of the stream and of the bytes differ",
          std::to_string(found) + " " + std::to_string(width) + "x" + std::to_string(height),
          std::to_string(memoryFound) + " " + std::to_string(memoryWidth) + "x" +
              std::to_string(memoryHeight));
  }
  return 0;
}
