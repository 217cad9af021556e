// The records of the drawing layer: the drawing group, read whole into the document's group,
// and each sheet's run of drawing records (MSODRAWING, CONTINUE, OBJ, TXO, IMDATA and embedded
// charts) read into the sheet's drawing; NOTE records go to their note shapes.
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_Read5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <vector>

namespace ssxls {

namespace {

constexpr std::uint16_t kRecIdBOF8 = 0x0809;

bool InDrawingRun(std::uint16_t id) {
  return id == kRecIdMSODRAWING || id == kRecIdCONTINUE || id == kRecIdDrawingOBJ ||
         id == kRecIdDrawingTXO || id == kRecIdDrawingIMDATA;
}

}  // namespace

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
  for (const std::string& note : FDocument.DrawingGroup().ReadNotes())
    FDocument.ReadNotes().push_back(note);
  FKeepRaw = false;
}

void TXLSReadBIFF::RecMSODRAWING() {
  TSheet& sheet = FDocument.Sheets().GetSheet(FCurrentSheet);
  if (sheet.Drawing) return;  // a second drawing run stays as read
  std::vector<TDrawingRecord> records;
  records.push_back({FHeader.RecID,
                     std::vector<std::uint8_t>(FBuffer.begin(), FBuffer.begin() + FHeader.Length)});
  const auto take = [&](TBIFFHeader& header) {
    TDrawingRecord record{header.RecID, std::vector<std::uint8_t>(header.Length)};
    record.Data.resize(FStream->Read(record.Data.data(), header.Length));
    records.push_back(std::move(record));
  };
  for (;;) {
    const std::uint16_t next = FStream->PeekRecordId();
    const bool chart = next == kRecIdBOF8 && records.back().Id == kRecIdDrawingOBJ;
    if (!InDrawingRun(next) && !chart) break;
    TBIFFHeader header;
    if (FStream->ReadHeader(header) < 4) break;
    take(header);
    // An embedded chart after its OBJ: every record up to its EOF.
    for (int depth = chart ? 1 : 0; depth > 0;) {
      if (FStream->ReadHeader(header) < 4) break;
      if (header.RecID == kRecIdBOF8) ++depth;
      if (header.RecID == kRecIdEOF) --depth;
      take(header);
    }
  }
  auto drawing = std::make_unique<TEscherDrawing>(FDocument.DrawingGroup());
  drawing->SetFonts(&FManager.GetStyleSheet().Fonts());
  const std::size_t used = drawing->Read(records);
  sheet.Drawing = std::move(drawing);
  // Records after the drawing's end stay in the sheet as read.
  for (std::size_t index = used; index < records.size(); ++index)
    FCurrentList->Add(records[index].Id, static_cast<std::uint16_t>(records[index].Data.size()),
                      records[index].Data.data());
  FKeepRaw = false;
}

void TXLSReadBIFF::RecNOTE() {
  TSheet& sheet = FDocument.Sheets().GetSheet(FCurrentSheet);
  if (!sheet.Drawing) return;  // kept as read
  Place(kPlaceObjects);
  sheet.Drawing->ReadNote(FBuffer.data(), FHeader.Length);
  FKeepRaw = false;
}

void TXLSReadBIFF::FinishDrawings() {
  std::vector<std::int32_t> pictureIds;
  FDocument.DrawingGroup().GetPictureIds(pictureIds);
  for (TEscherDrawing* drawing : FDocument.ChartDrawings()) {
    drawing->RemapPictureIds(pictureIds);
    drawing->NameStorePictures();
  }
  for (int index = 0; index < FDocument.Sheets().Count(); ++index) {
    TSheet& sheet = FDocument.Sheets().GetSheet(index);
    if (!sheet.Drawing) continue;
    sheet.Drawing->RemapPictureIds(pictureIds);
    sheet.Drawing->NameStorePictures();
    sheet.DrawingObjects.ShapesRead(*sheet.Drawing);
    sheet.ControlObjects.ShapesRead(*sheet.Drawing);
    sheet.Charts.SetFormulaHandler(&FDocument.FormulaHandler());
    sheet.Charts.ShapesRead(*sheet.Drawing);
  }
  // What the store counts beyond the shapes read stays counted when the shapes change.
  TEscherGroup& group = FDocument.DrawingGroup();
  std::vector<std::int32_t> uses(group.PictureCount(), 0);
  for (const TEscherDrawing* drawing : FDocument.Drawings()) drawing->CountPictureUse(uses);
  group.NoteReadUses(uses);
}

}  // namespace ssxls
