// The hand-written members of the print settings: the break count written is the list's.
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

namespace spreadsheetml::xpgParserXLSX {

int TCT_PageBreak::SyncCount() {
  FCount = FBrk->Count();
  return 0;
}

}  // namespace spreadsheetml::xpgParserXLSX
