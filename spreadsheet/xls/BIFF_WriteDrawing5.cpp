// The records of the drawing layer: the drawing group, split into MSODRAWINGGROUP and CONTINUE
// records of at most 8,224 data bytes.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Write5.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <vector>

namespace ssxls {

void TXLSWriteBIFF::WriteDrawingGroup() {
  TEscherGroup& group = FDocument.DrawingGroup();
  if (!group.HasData()) return;
  const std::vector<std::uint8_t> data = group.Write();
  FStream->WriteRecordContinued(kRecIdMSODRAWINGGROUP, data.data(), data.size());
}

}  // namespace ssxls
