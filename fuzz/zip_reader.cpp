// The zip reader: the directory of any bytes, then every entry's data read to its end in small
// blocks (checking CRC-32 and size on the way). Damaged archives must end in the engine's
// error, never in a crash, a hang or unbounded memory.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/XLSZip5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::TInputStream input(data, size);
  ssruntime::TXLSZipArchive archive;
  try {
    archive.OpenRead(input);
    for (int i = 0; i < archive.Count(); ++i) {
      ssruntime::TXLSZipFile& entry = archive.GetItems(i);
      (void)archive.IndexOf(entry.GetName());
      entry.OpenData();
      if (!entry.IsOpen()) continue;
      char block[4096];
      while (entry.Read(block, sizeof block) > 0) {
      }
      entry.CloseData();
    }
  } catch (const ssruntime::ESpreadsheet&) {
    // A damaged archive is refused with a message; that is the expected outcome.
  }
  return 0;
}
