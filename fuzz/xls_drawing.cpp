// The drawing layer of xls files: any bytes, framed as BIFF records (u16 id, u16 length, data),
// read as a drawing group (when the first record is MSODRAWINGGROUP: its data and that of the
// CONTINUE records after it) or as a sheet's drawing run followed by NOTE records. Bad input
// must end in the engine's error; what was read must be written, read again and written to
// the same bytes, and read again after the workbook's names moved under its macros.
#include "FuzzSupport.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"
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
  if (rewritten.size() != written.size()) fuzzing::Fail("a drawing written twice differs");
  for (std::size_t index = 0; index < written.size(); ++index)
    if (rewritten[index].Id != written[index].Id || rewritten[index].Data != written[index].Data)
      fuzzing::Fail("a drawing written twice differs");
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
