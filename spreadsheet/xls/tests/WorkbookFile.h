// The tests' .xls files: a hand-made workbook stream stored in a compound file.
#pragma once

#include "platform/CompoundFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ssxls::testfiles {

// The stream as the "Workbook" element of a new compound file, padded to 4,096 bytes so that it
// lives in the file's regular sectors as real workbooks do.
inline std::vector<std::uint8_t> WorkbookFile(std::vector<std::uint8_t> stream) {
  stream.resize(std::max<std::size_t>(stream.size(), 4096), 0);
  platform::TCompoundFile file;
  file.Root().CreateStream("Workbook", stream);
  return file.SaveToBytes();
}

}  // namespace ssxls::testfiles
