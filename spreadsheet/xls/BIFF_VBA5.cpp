#include "spreadsheet/xls/BIFF_VBA5.h"

namespace ssxls {

int TXLSVBA::Read(const platform::TCfbElement& root) {
  (void)root;
  return 0;
}

void TXLSVBA::Write(platform::TCfbElement& destination) const {
  (void)destination;
}

}  // namespace ssxls
