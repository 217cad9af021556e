// The records of the drawing layer: the drawing group, split into MSODRAWINGGROUP and CONTINUE
// records of at most 8,224 data bytes, and each sheet's drawing with its NOTE records.
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Write5.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <vector>

namespace ssxls {

TChartFontMap TXLSWriteBIFF::ChartFontMap() const {
  return {&FManager.GetStyleSheet().Fonts(),
          [this](std::size_t position) { return FileFont(position); }};
}

void TXLSWriteBIFF::WriteDrawingGroup() {
  TEscherGroup& group = FDocument.DrawingGroup();
  for (int index = 0; index < FDocument.Sheets().Count(); ++index) {
    TSheet& sheet = FDocument.Sheets().GetSheet(index);
    if (sheet.Drawing) sheet.Drawing->CountPictureUse();
  }
  for (TEscherDrawing* drawing : FDocument.ChartDrawings()) drawing->CountPictureUse();
  if (!group.HasData()) return;
  const std::vector<std::uint8_t> data = group.Write();
  FStream->WriteRecordContinued(kRecIdMSODRAWINGGROUP, data.data(), data.size());
}

void TXLSWriteBIFF::WriteDrawing(const TSheet& sheet) {
  // A drawing read without shapes is written too: its cluster entry stays in the group.
  if (!sheet.Drawing || sheet.Drawing->DrawingId() == 0) return;
  for (const TDrawingRecord& record : sheet.Drawing->Write(ChartFontMap())) {
    if (record.Id == kRecIdMSODRAWING) {
      FStream->WriteRecordContinued(record.Id, record.Data.data(), record.Data.size());
    } else {
      WriteRecord(record.Id, record.Data);
    }
  }
}

}  // namespace ssxls
