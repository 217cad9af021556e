// A cell store over a real style sheet and string table, and a hex dump of row vectors.
#pragma once

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include <cstdio>
#include <span>
#include <string>

namespace sscore {

inline std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  char byte[4];
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::snprintf(byte, sizeof byte, at == 0 ? "%02X" : " %02X", bytes[at]);
    text += byte;
  }
  return text;
}

struct TCellStoreFixture {
  TXc12DataStyleSheet Styles;
  TXc12DataSST SST{&Styles};
  TXLSCellMMU Store{0, Styles, SST};

  std::string RowHex(int row) { return HexBytes(Store.GetRowVector(row)); }
  int XFUses(int xf) const { return Styles.XFs()[static_cast<std::size_t>(xf)].RefCount(); }
  // Uses of the entry holding text; -1 when the table has no live entry for it.
  int StringUses(std::string_view text) const {
    for (int index = 0; index < SST.Count(); ++index) {
      PXLSString entry = SST.GetItems(index);
      if (entry != nullptr && SSTEntryText(entry) == text) return SSTEntryRefCount(entry);
    }
    return -1;
  }
  TXLSCellItem Find(int col, int row) {
    TXLSCellItem item;
    Store.FindCell(col, row, item);
    return item;
  }
};

}  // namespace sscore
