// The chart substream as a tree of records: reading nests by BEGIN and END, resolves FONTX and
// FBI to workbook fonts and joins GELFRAME data; writing undoes each of those steps.
#include "spreadsheet/xls/drawing/ChartRecords.h"

#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherDrawing_p.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <algorithm>

namespace ssxls {

namespace {

constexpr std::size_t kFbiFontOffset = 8;
constexpr int kChartMaxDepth = 64;  // charts nest a handful of levels; files may claim more
// A drawing inside a chart is read twice (once to see that it reads); past this many charts
// inside the drawings of charts, the inner ones keep their drawing records as read.
constexpr int kMaxDrawingNesting = 3;
// MSODRAWING records this short hold no shapes.
constexpr std::size_t kMinDrawingSize = 81;
thread_local int drawingNesting = 0;

std::uint16_t WordOf(const std::vector<std::uint8_t>& data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

void PutWordAt(std::vector<std::uint8_t>& data, std::size_t at, std::uint16_t value) {
  data[at] = static_cast<std::uint8_t>(value);
  data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The file index of a font that is still in the list; false when it has left it. The pointer
// is compared, never followed, until it is found in the list.
bool FileIndexOf(const sscore::TXc12Font* font, const TChartFontMap& fonts, std::uint16_t& index) {
  if (font == nullptr || fonts.Fonts == nullptr || !fonts.FileIndex) return false;
  for (std::size_t position = 0; position < fonts.Fonts->Count(); ++position) {
    if (fonts.Fonts->GetItems(position) != font) continue;
    index = fonts.FileIndex(position);
    return true;
  }
  return false;
}

}  // namespace

TChartRecord::TChartRecord(TChartRecord* parent, std::uint16_t id, std::vector<std::uint8_t> data)
    : FParent(parent), FId(id), FData(std::move(data)) {}

TChartRecord::TChartRecord(TChartOwner owner) : TChartRecord(nullptr, kChartRecIdRoot, {}) {
  FOwner = owner;
}

// The children go first: their drawings leave the group before this record's own does.
TChartRecord::~TChartRecord() {
  FChildren.clear();
}

void TChartRecord::Drawings(std::vector<TEscherDrawing*>& out) const {
  if (FDrawing) {
    out.push_back(FDrawing.get());
    FDrawing->ChartDrawings(out);
  }
  for (const auto& child : FChildren) child->Drawings(out);
}

const TChartRecord& TChartRecord::GetRoot() const {
  const TChartRecord* record = this;
  while (record->FParent != nullptr && record->FId != kChartRecIdRoot) record = record->FParent;
  return *record;
}

int TChartRecord::Depth() const {
  int depth = 0;
  for (const TChartRecord* record = FParent; record != nullptr; record = record->FParent) ++depth;
  return depth;
}

TChartRecord& TChartRecord::Add(std::uint16_t id, std::vector<std::uint8_t> data) {
  FChildren.push_back(std::make_unique<TChartRecord>(this, id, std::move(data)));
  return *FChildren.back();
}

TChartRecord& TChartRecord::Insert(std::size_t index, std::uint16_t id,
                                   std::vector<std::uint8_t> data) {
  index = std::min(index, FChildren.size());
  auto record = std::make_unique<TChartRecord>(this, id, std::move(data));
  TChartRecord& added = *record;
  FChildren.insert(FChildren.begin() + static_cast<std::ptrdiff_t>(index), std::move(record));
  return added;
}

void TChartRecord::Delete(std::size_t index) {
  FChildren.erase(FChildren.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t TChartRecord::IndexOf(const TChartRecord& child) const {
  for (std::size_t index = 0; index < FChildren.size(); ++index)
    if (FChildren[index].get() == &child) return index;
  return FChildren.size();
}

// File font f is item f + 1 of the workbook's list (the reader's mapping of cell fonts). The
// font is kept so that no purge of unused fonts takes it away under the chart.
void TChartRecord::ResolveFont(sscore::TXc12Fonts* fonts) {
  const std::size_t offset = FId == kChartRecIdFbi ? kFbiFontOffset : 0;
  if (fonts == nullptr || FData.size() < offset + 2) return;
  const std::size_t position = static_cast<std::size_t>(WordOf(FData, offset)) + 1;
  if (position >= fonts->Count()) return;
  sscore::TXc12Font* font = fonts->GetItems(position);
  if (font == nullptr) return;
  font->SetKeep(true);
  FFont = font;
}

std::size_t TChartRecord::Read(const std::vector<TDrawingRecord>& records, std::size_t at,
                               sscore::TXc12Fonts* fonts, TEscherGroup* group) {
  ++FGeneration;
  int open = 0;
  return ReadLevel(records, at, fonts, group, open);
}

// The drawing is first read into a group of its own: one that does not read leaves the
// workbook's group as it was.
std::size_t TChartRecord::ReadDrawing(const std::vector<TDrawingRecord>& records, std::size_t at,
                                      sscore::TXc12Fonts* fonts, TEscherGroup& group) {
  if (drawingNesting >= kMaxDrawingNesting) return 0;
  const std::vector<TDrawingRecord> run(records.begin() + static_cast<std::ptrdiff_t>(at),
                                        records.end());
  struct TNesting {
    TNesting() { ++drawingNesting; }
    ~TNesting() { --drawingNesting; }
  } nesting;
  try {
    TEscherGroup scratch;
    TEscherDrawing probe(scratch);
    probe.Read(run);
  } catch (const ESpreadsheetXls&) {
    return 0;
  }
  auto drawing = std::make_unique<TEscherDrawing>(group);
  drawing->SetFonts(fonts);
  std::size_t used = drawing->Read(run);
  // The NOTE records right after the drawing belong to its note shapes, as on a sheet: kept
  // apart, they were written again beside the notes the drawing writes itself, one more on
  // every save. One that names no note shape stays a record of the chart.
  while (used < run.size() && run[used].Id == kRecIdDrawingNOTE) {
    try {
      drawing->ReadNote(run[used].Data.data(), run[used].Data.size());
    } catch (const ESpreadsheetXls&) {
      break;
    }
    ++used;
  }
  Add(kRecIdDrawing, {}).FDrawing = std::move(drawing);
  return used;
}

// open counts the BOFs not yet closed by their EOF: a chart may hold a drawing with a chart of
// its own, whose EOF does not end the outer chart. Records without a BOF end a level at EOF.
std::size_t TChartRecord::ReadLevel(const std::vector<TDrawingRecord>& records, std::size_t at,
                                    sscore::TXc12Fonts* fonts, TEscherGroup* group, int& open) {
  const bool root = FParent == nullptr;
  while (at < records.size()) {
    const TDrawingRecord& record = records[at++];
    if (record.Id == kChartRecIdEnd && !root) return at;
    // Past the deepest nesting a BEGIN stays a record of its level, and so does its END one
    // level up: the records are written back in the order read either way.
    if (record.Id == kChartRecIdBegin && !FChildren.empty() && Depth() < kChartMaxDepth) {
      TChartRecord& last = *FChildren.back();
      last.FBlock = true;
      const std::size_t before = at;
      at = last.ReadLevel(records, at, fonts, group, open);
      last.FEndMissing = at == before || records[at - 1].Id != kChartRecIdEnd;
      // The EOF of the chart's own BOF ends every level.
      if (last.FEndMissing && open == 0 && records[at - 1].Id == kRecIdEof) return at;
      continue;
    }
    if (record.Id == kRecIdDrawing && group != nullptr && record.Data.size() >= kMinDrawingSize) {
      if (Owner() == TChartOwner::None)
        throw ESpreadsheetXls("Chart record parent is not of excpected type");
      const std::size_t used = ReadDrawing(records, at - 1, fonts, *group);
      if (used > 0) {
        at += used - 1;
        continue;
      }
    }
    if (record.Id == kChartRecIdGelFrame) {
      std::vector<std::uint8_t> data = record.Data;
      while (at < records.size() &&
             (records[at].Id == kChartRecIdGelFrame || records[at].Id == kRecIdContinued)) {
        data.insert(data.end(), records[at].Data.begin(), records[at].Data.end());
        ++at;
      }
      Add(record.Id, std::move(data));
      continue;
    }
    TChartRecord& added = Add(record.Id, record.Data);
    if (record.Id == kChartRecIdFontX || record.Id == kChartRecIdFbi) added.ResolveFont(fonts);
    if (IsBofId(record.Id)) ++open;
    if (record.Id == kRecIdEof && --open <= 0) return at;
  }
  return at;
}

bool TChartRecord::EndsInsideABlock() const {
  if (FEndMissing) return true;
  for (const auto& child : FChildren)
    if (child->EndsInsideABlock()) return true;
  return false;
}

void TChartRecord::Write(std::vector<TDrawingRecord>& out, const TChartFontMap& fonts) const {
  for (const auto& child : FChildren) {
    if (child->FDrawing) {
      for (TDrawingRecord& record : child->FDrawing->Write(fonts)) out.push_back(std::move(record));
      if (!child->FBlock && child->FChildren.empty()) continue;
      out.push_back({kChartRecIdBegin, {}});
      child->Write(out, fonts);
      if (!child->FEndMissing) out.push_back({kChartRecIdEnd, {}});
      continue;
    }
    std::vector<std::uint8_t> data = child->FData;
    std::uint16_t fileIndex = 0;
    if (child->FId == kChartRecIdFontX && FileIndexOf(child->FFont, fonts, fileIndex))
      PutWordAt(data, 0, fileIndex);
    if (child->FId == kChartRecIdFbi && FileIndexOf(child->FFont, fonts, fileIndex))
      PutWordAt(data, kFbiFontOffset, fileIndex);
    if (child->FId == kChartRecIdGelFrame) {
      std::size_t offset = 0;
      do {
        const std::size_t take = std::min(kChartPieceSize, data.size() - offset);
        out.push_back(
            {offset == 0 ? kChartRecIdGelFrame : kRecIdContinued,
             std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                       data.begin() + static_cast<std::ptrdiff_t>(offset + take))});
        offset += take;
      } while (offset < data.size());
    } else {
      out.push_back({child->FId, std::move(data)});
    }
    if (!child->FBlock && child->FChildren.empty()) continue;
    out.push_back({kChartRecIdBegin, {}});
    child->Write(out, fonts);
    if (!child->FEndMissing) out.push_back({kChartRecIdEnd, {}});
  }
}

}  // namespace ssxls
