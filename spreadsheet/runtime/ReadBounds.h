// Bounds of reading a workbook, far beyond what real workbooks hold and what this program
// writes, so that a damaged or hostile file stops the read at once instead of exhausting the
// machine: one part inflates to at most 8 GiB (a full sheet of 1,048,576 rows of about 200
// numbers), one text or tag of XML holds at most 16 MiB (a cell holds 32,767 characters, at
// most seven bytes each as XML), the string table at most 16,777,216 strings and 1 GiB of
// text, and a workbook at most 268,435,456 cells.
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ssruntime {

constexpr std::uint64_t kMaxPartBytes = std::uint64_t{8} << 30;
constexpr std::size_t kMaxXmlConstructBytes = std::size_t{16} << 20;
constexpr int kMaxSharedStrings = 1 << 24;
constexpr std::uint64_t kMaxSharedStringBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kMaxWorkbookCells = std::uint64_t{1} << 28;

// A read stopped at one of the bounds. The message names the part; the reader of a file adds
// the file's name in front.
class EReadBound : public ESpreadsheet {
 public:
  using ESpreadsheet::ESpreadsheet;
};

// "PART is larger than WHAT (a damaged or hostile file)"; "The XML" stands for an empty part
// name (a stream that is no package part).
inline EReadBound ReadBoundError(const std::string& part, const std::string& what) {
  return EReadBound((part.empty() ? std::string("The XML") : part) + " is larger than " + what +
                    " (a damaged or hostile file)");
}

}  // namespace ssruntime
