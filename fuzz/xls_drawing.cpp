// The drawing layer of xls files: any bytes, framed as BIFF records (u16 id, u16 length, data),
// read as a drawing group (when the first record is MSODRAWINGGROUP: its data and that of the
// CONTINUE records after it) or as a sheet's drawing run followed by NOTE records. Bad input
// must end in the engine's error; what was read must be written, read again and written to
// the same bytes. The drawing's charts are then bound to their objects and their series read:
// binding must leave the records as they were, and a literal series name set on a bound chart
// must read back from the records written. Last the workbook's names move under the drawing's
// macros and chart links, and the drawing must still read back.
#include "FuzzSupport.h"

#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ChartObjects.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <vector>

namespace {

constexpr std::uint16_t kRecIdGroup = 0x00EB;
constexpr std::uint16_t kRecIdContinue = 0x003C;

std::vector<ssxls::TDrawingRecord> Frame(const std::uint8_t* data, std::size_t size) {
  std::vector<ssxls::TDrawingRecord> records;
  std::size_t pos = 0;
  while (pos + 4 <= size) {
    const auto id = static_cast<std::uint16_t>(data[pos] | data[pos + 1] << 8);
    std::size_t length = static_cast<std::size_t>(data[pos + 2] | data[pos + 3] << 8);
    pos += 4;
    length = std::min(length, size - pos);
    records.push_back({id, std::vector<std::uint8_t>(data + pos, data + pos + length)});
    pos += length;
  }
  return records;
}

void Group(const std::vector<ssxls::TDrawingRecord>& records) {
  std::vector<std::uint8_t> joined;
  for (const auto& record : records) {
    if (record.Id != kRecIdGroup && record.Id != kRecIdContinue) break;
    joined.insert(joined.end(), record.Data.begin(), record.Data.end());
  }
  ssxls::TEscherGroup group;
  try {
    group.Read(joined);
  } catch (const ssxls::ESpreadsheetXls&) {
    return;
  }
  const std::vector<std::uint8_t> written = group.Write();
  ssxls::TEscherGroup again;
  try {
    again.Read(written);
  } catch (const ssxls::ESpreadsheetXls& error) {
    fuzzing::Fail("a written drawing group does not read back", error.what());
  }
  if (again.Write() != written) fuzzing::Fail("a drawing group written twice differs");
}

bool SameRecords(const std::vector<ssxls::TDrawingRecord>& one,
                 const std::vector<ssxls::TDrawingRecord>& other) {
  if (one.size() != other.size()) return false;
  for (std::size_t index = 0; index < one.size(); ++index)
    if (one[index].Id != other[index].Id || one[index].Data != other[index].Data) return false;
  return true;
}

void ChartsOf(ssxls::TShape& shape, std::vector<ssxls::TChartRecord*>& roots) {
  for (const auto& child : shape.Children) ChartsOf(*child, roots);
  if (auto* chart = dynamic_cast<ssxls::TShapeOutsideMsoChart*>(shape.Companion.get()))
    roots.push_back(&chart->Root());
}

template <class TGetter>
void Touch(TGetter getter) {
  try {
    static_cast<void>(getter());
  } catch (const ssruntime::ESpreadsheet&) {
  }
}

void Charts(ssxls::TEscherDrawing& drawing, const std::vector<ssxls::TDrawingRecord>& written) {
  ssxls::TExternalNames externals;
  sscore::TXc12DefinedNames names;
  ssxls::TFormulaHandler handler(externals, names);
  handler.OnSheetIndex = [](const std::string&, int& index, int& count) {
    index = -1;
    count = 1;
  };
  handler.OnSheetName = [](int) { return std::string("Sheet1"); };
  std::vector<ssxls::TChartRecord*> roots;
  ChartsOf(drawing.Root(), roots);
  for (ssxls::TChartRecord* root : roots) {
    ssxls::TChartBinding chart(*root, &handler);
    if (!chart.TryBind()) continue;
    for (const auto& series : chart.Series()) {
      Touch([&] { return series->SerieName(); });
      Touch([&] { return series->Values(); });
      Touch([&] { return series->Values2(); });
      Touch([&] { return series->Category(); });
      Touch([&] { return series->HasDefDataPoint(); });
      Touch([&] { return series->Geomtery(); });
    }
    Touch([&] { return chart.SheetOptions(); });
  }
  if (!SameRecords(drawing.Write(), written)) fuzzing::Fail("binding a chart changed its records");
  // The charts that bind get a literal name on their first series.
  std::vector<std::size_t> renamed;
  for (std::size_t index = 0; index < roots.size(); ++index) {
    ssxls::TChartBinding chart(*roots[index], &handler);
    if (!chart.TryBind() || chart.Series().empty()) continue;
    try {
      chart.Series().front()->SetSerieName("\"Fuzz\"");
    } catch (const ssxls::ESpreadsheetXls&) {
      continue;
    }
    renamed.push_back(index);
  }
  if (renamed.empty()) return;
  const std::vector<ssxls::TDrawingRecord> records = drawing.Write();
  ssxls::TEscherGroup group;
  ssxls::TEscherDrawing again(group);
  try {
    again.Read(records);
  } catch (const ssxls::ESpreadsheetXls& error) {
    fuzzing::Fail("a drawing with a renamed series does not read back", error.what());
  }
  std::vector<ssxls::TChartRecord*> reread;
  ChartsOf(again.Root(), reread);
  if (reread.size() != roots.size()) fuzzing::Fail("a drawing with a renamed series lost charts");
  for (const std::size_t index : renamed) {
    ssxls::TChartBinding chart(*reread[index], &handler);
    if (!chart.TryBind()) fuzzing::Fail("a renamed chart does not bind", chart.BindError());
    std::string name;
    try {
      name = chart.Series().front()->SerieName();
    } catch (const ssruntime::ESpreadsheet& error) {
      fuzzing::Fail("a renamed series has no name", error.what());
    }
    if (name != "\"Fuzz\"") fuzzing::Fail("a renamed series reads another name", name);
  }
}

void Drawing(const std::vector<ssxls::TDrawingRecord>& records) {
  ssxls::TEscherGroup group;
  ssxls::TEscherDrawing drawing(group);
  try {
    const std::size_t used = drawing.Read(records);
    for (std::size_t index = used; index < records.size(); ++index)
      if (records[index].Id == 0x001C)
        drawing.ReadNote(records[index].Data.data(), records[index].Data.size());
  } catch (const ssxls::ESpreadsheetXls&) {
    return;
  }
  const std::vector<ssxls::TDrawingRecord> written = drawing.Write();
  ssxls::TEscherGroup otherGroup;
  ssxls::TEscherDrawing again(otherGroup);
  std::vector<ssxls::TDrawingRecord> rewritten;
  try {
    const std::size_t used = again.Read(written);
    for (std::size_t index = used; index < written.size(); ++index)
      again.ReadNote(written[index].Data.data(), written[index].Data.size());
    rewritten = again.Write();
  } catch (const ssxls::ESpreadsheetXls& error) {
    fuzzing::Fail("a written drawing does not read back", error.what());
  }
  if (!SameRecords(rewritten, written)) fuzzing::Fail("a drawing written twice differs");
  Charts(drawing, written);
  // The workbook's first name deleted, then one added before the others: the macros and chart
  // links that follow them still make a drawing that reads back.
  drawing.Root().NamesChanged(1, -1);
  drawing.Root().NamesChanged(1, 1);
  const std::vector<ssxls::TDrawingRecord> moved = drawing.Write();
  ssxls::TEscherGroup movedGroup;
  ssxls::TEscherDrawing movedAgain(movedGroup);
  try {
    const std::size_t used = movedAgain.Read(moved);
    for (std::size_t index = used; index < moved.size(); ++index)
      movedAgain.ReadNote(moved[index].Data.data(), moved[index].Data.size());
  } catch (const ssxls::ESpreadsheetXls& error) {
    fuzzing::Fail("a drawing whose names moved does not read back", error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<ssxls::TDrawingRecord> records = Frame(data, size);
  if (records.empty()) return 0;
  if (records.front().Id == kRecIdGroup)
    Group(records);
  else
    Drawing(records);
  return 0;
}
