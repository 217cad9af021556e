// Any element read as an object of a generated class, whatever its name, and written back
// under that name with its namespace declarations: how tools read one fragment of a part, and
// how a streamed item is kept and replayed.
#pragma once

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPBase.h"

#include <string>
#include <vector>

namespace ssruntime {

struct TXPGFragment {
  std::string Name;                       // the document element's name as written
  std::vector<std::string> Declarations;  // its namespace declarations, name="value"
};

// Parses the stream; its document element is read into object (names matched by the unit's
// namespaces), later siblings are ignored. Unknown names go to errors; errors of the XML
// reader pass through.
TXPGFragment XpgReadFragment(TStream& stream, TXPGBase& object, TXpgPErrors& errors,
                             const std::vector<TXPGNamespace>& namespaces);
// Writes the declaration and object, after its CheckAssigned, as the fragment's element.
void XpgWriteFragment(TStream& stream, TXPGBase& object, const TXPGClassInfo& info,
                      const TXPGFragment& fragment);

}  // namespace ssruntime
