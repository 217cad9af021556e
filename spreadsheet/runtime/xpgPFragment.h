// Any element read as an object of a generated class, whatever its name, and written back
// under that name with its namespace declarations: how tools read one fragment of a part, and
// how a streamed item is kept and replayed.
#pragma once

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ssruntime {

struct TXPGFragment {
  std::string Name;                       // the document element's name as written
  std::vector<std::string> Declarations;  // its namespace declarations, name="value"
};

// Parses the stream; its document element is read into object (names matched by the unit's
// namespaces), later siblings are ignored. Unknown names go to errors; errors of the XML
// reader pass through. A unit with a reader of its own (alternate content) gives makeReader.
using TXPGReaderFactory =
    std::function<std::unique_ptr<TXPGReader>(TXpgPErrors& errors, TXPGBase& root)>;
TXPGFragment XpgReadFragment(TStream& stream, TXPGBase& object, TXpgPErrors& errors,
                             const std::vector<TXPGNamespace>& namespaces,
                             const TXPGReaderFactory& makeReader = {});
// Writes the declaration and object, after its CheckAssigned, as the fragment's element.
void XpgWriteFragment(TStream& stream, TXPGBase& object, const TXPGClassInfo& info,
                      const TXPGFragment& fragment);

// Streamed items kept while a part is read and handed out again, in order, while it is written:
// a read event calls Keep, the write event Replay. Each item is kept as the XML its class
// writes, so any class of a unit serves.
class TXPGKeptItems {
 public:
  TXPGKeptItems(const TXPGUnitInfo& unit, const TXPGClassInfo& info) : FUnit(unit), FInfo(info) {}

  void Keep(TXPGBase& item);
  // Fills item (cleared by the caller or the container) with the next kept item; more stays
  // false when none is left. A null item (a probe) asks whether any is left.
  void Replay(TXPGBase* item, bool& more);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Back to the first item.
  void Rewind() { FNext = 0; }

 private:
  const TXPGUnitInfo& FUnit;
  const TXPGClassInfo& FInfo;
  std::vector<std::string> FItems;
  std::size_t FNext = 0;
};

}  // namespace ssruntime
