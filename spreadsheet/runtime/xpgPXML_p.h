// What the XML reader's .cpp files share.
#pragma once

#include "spreadsheet/runtime/xpgPXMLUtils.h"

#include <algorithm>
#include <cstddef>

namespace ssruntime {

// The attribute entries after a tag found them all in use: 16 at first, then twice as many, in
// steps of at most TXpgXMLAttributeList::kGrowBy. A reader of a few small tags sets up few.
inline std::size_t GrownAttributes(std::size_t size) {
  return size < 16 ? 16 : size + std::min(size, TXpgXMLAttributeList::kGrowBy);
}

}  // namespace ssruntime
