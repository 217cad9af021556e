// The records of the drawing layer: the drawing group, read whole into the document's group.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_Read5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <vector>

namespace ssxls {

// The group's data goes on in the CONTINUE (or further MSODRAWINGGROUP) records that follow.
void TXLSReadBIFF::RecMSODRAWINGGROUP() {
  std::vector<std::uint8_t> data(FBuffer.begin(), FBuffer.begin() + FHeader.Length);
  for (;;) {
    const std::uint16_t next = FStream->PeekRecordId();
    if (next != kRecIdCONTINUE && next != kRecIdMSODRAWINGGROUP) break;
    TBIFFHeader header;
    if (FStream->ReadHeader(header) < 4) break;
    const std::size_t at = data.size();
    data.resize(at + header.Length);
    data.resize(at + FStream->Read(data.data() + at, header.Length));
  }
  FDocument.DrawingGroup().Read(data);
  FKeepRaw = false;
}

}  // namespace ssxls
