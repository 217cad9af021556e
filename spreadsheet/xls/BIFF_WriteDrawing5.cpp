// The records of the drawing layer: the drawing group, split into MSODRAWINGGROUP and CONTINUE
// records of at most 8,224 data bytes, and each sheet's drawing with its NOTE records.
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Write5.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <utility>
#include <vector>

namespace ssxls {

TChartFontMap TXLSWriteBIFF::ChartFontMap() const {
  return {&FManager.GetStyleSheet().Fonts(),
          [this](std::size_t position) { return FileFont(position); }};
}

void TXLSWriteBIFF::WriteDrawingGroup() {
  TEscherGroup& group = FDocument.DrawingGroup();
  // Each store entry counts the shapes that show it now; one that none shows any more (its
  // sheet went) leaves the store, and the shapes follow the entries to their new places.
  const std::vector<TEscherDrawing*> drawings = FDocument.Drawings();
  std::vector<std::int32_t> uses(group.PictureCount(), 0);
  for (const TEscherDrawing* drawing : drawings) drawing->CountPictureUse(uses);
  const std::vector<std::int32_t> places = group.SettleReferences(uses);
  if (!places.empty())
    for (TEscherDrawing* drawing : drawings) drawing->RemapPictureIds(places);
  if (!group.HasData()) return;
  std::vector<std::uint32_t> drawingIds;
  for (const TEscherDrawing* drawing : drawings) drawingIds.push_back(drawing->DrawingId());
  group.ArrangeClusters(std::move(drawingIds));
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
