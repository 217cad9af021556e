// Rows of a sheet written out of memory before the workbook: rendered into a temporary file as
// the sheet's cell block takes them, and copied from there into the workbook stream when the
// workbook is written. An export that fills sheet after sheet holds one sheet's cells at most.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/runtime/XLSSpillFile5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_SheetData5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"

#include "platform/Utf16.h"

#include <algorithm>

namespace ssxls {

namespace {

// Bytes copied at a time between the temporary file and the workbook stream.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

ESpreadsheetXls BrokenRows(const std::string& sheetName) {
  return ESpreadsheetXls("The rows of sheet \"" + sheetName +
                         "\" did not come back whole from their temporary file");
}

ESpreadsheetXls LateCells(const std::string& sheetName) {
  return ESpreadsheetXls("Sheet \"" + sheetName +
                         "\" was given cells after its rows were written out");
}

void Widen(ssruntime::TXLSCellArea& area, const ssruntime::TXLSCellArea& more) {
  if (more.Row1 < 0) return;
  if (area.Row1 < 0) {
    area = more;
    return;
  }
  area = {std::min(area.Row1, more.Row1), std::max(area.Row2, more.Row2),
          std::min(area.Col1, more.Col1), std::max(area.Col2, more.Col2)};
}

}  // namespace

const TWrittenCells* TXLSWriteBIFF::WrittenCellsOf(const TSheetPlan& plan) {
  return plan.Sheet != nullptr ? plan.Sheet->WrittenCells.get() : nullptr;
}

bool TXLSWriteBIFF::LongString(int index) const {
  const auto slot = static_cast<std::size_t>(index);
  if (slot < FLongStrings.size()) return FLongStrings[slot];
  // Rows written out before the workbook are rendered before the table is: entries in memory
  // are measured here; those in the table's temporary file when the table is written.
  sscore::TXc12DataSST& sst = FManager.GetSST();
  if (index >= sst.Count() || index >= sst.SpilledFrom()) return false;
  const sscore::PXLSString entry = sst.GetItems(index);
  // UTF-8 bytes are never fewer than UTF-16 units.
  if (entry == nullptr || sscore::SSTEntryLength(entry) <= kXlsMaxText) return false;
  return platform::Utf16Length(sst.GetDisplayText(index)) > kXlsMaxText;
}

bool TXLSWriteBIFF::WriteOutRows(int sheetIndex, bool finish) {
  sscore::TXc12DataWorksheets& sheets = FManager.GetSheets();
  TSheets& documentSheets = FDocument.Sheets();
  if (FDocument.Version() != ssruntime::xvExcel97) return false;
  if (sheetIndex < 0 || sheetIndex >= sheets.Count() || documentSheets.Count() != sheets.Count())
    return false;
  sscore::TXc12DataWorksheet& model = sheets.GetItems(sheetIndex);
  TSheet& sheet = documentSheets.GetSheet(sheetIndex);
  sscore::TXLSCellMMU& cells = model.Cells();
  if (model.ChartSheet || model.KeptPart || cells.HasFormulas()) return false;
  std::shared_ptr<TWrittenCells> written = sheet.WrittenCells;
  if (written && written->Finished) return false;
  if (written && written->Broken) throw BrokenRows(model.Name);
  cells.SetIterateRow(-1);
  const bool any = cells.IterateNextRow();
  if (written && any && cells.CurrentRow() <= written->LastRow) throw LateCells(model.Name);

  // Without a temporary file nothing changes.
  if (!written) {
    written = std::make_shared<TWrittenCells>();
    for (int index = 0; index < documentSheets.Count() && !written->Data; ++index)
      if (const auto& other = documentSheets.GetSheet(index).WrittenCells)
        written->Data = other->Data;
    if (!written->Data) written->Data = std::make_shared<ssruntime::TSpillFile>();
  }
  ssruntime::TSpillFile& file = *written->Data;
  const std::int64_t offset = file.Seek(0, ssruntime::TSeekOrigin::soEnd);

  // The records go onto the end of the file; only a block they complete refers to them. A cell
  // the sheet can not hold fails on the way, and nothing has changed (the bytes written past the
  // last block are never read).
  TSheetPlan plan;
  plan.Model = &model;
  FCurrent = &plan;
  struct TCurrent {
    TSheetPlan*& Plan;
    ~TCurrent() { Plan = nullptr; }
  } current{FCurrent};
  FStream = std::make_unique<TXLSStream>(nullptr);
  FStream->OpenAppend(file);
  if (any) {
    cells.CalcDimensions();
    WriteROWs(cells);
    WriteCells(cells);
  }
  FStream.reset();

  try {
    if (any) {
      file.Flush();
      written->Blocks.push_back({offset, file.Seek(0, ssruntime::TSeekOrigin::soEnd) - offset});
      Widen(written->Dimension, cells.Dimension());
      written->LastRow = cells.GetLastRow();
      // The cells go without giving back their strings and formats: the records refer to them.
      cells.RowsMovedOut();
    }
  } catch (...) {
    written->Broken = true;
    sheet.WrittenCells = std::move(written);
    throw;
  }
  written->Finished = finish;
  sheet.WrittenCells = std::move(written);
  return true;
}

void TXLSWriteBIFF::WriteWrittenCells() {
  const TWrittenCells* written = WrittenCellsOf(*FCurrent);
  if (written == nullptr) return;
  const std::string& name = FCurrent->Model->Name;
  if (written->Broken) throw BrokenRows(name);
  sscore::TXLSCellMMU& cells = FCurrent->Model->Cells();
  cells.SetIterateRow(-1);
  if (cells.IterateNextRow() && (written->Finished || cells.CurrentRow() <= written->LastRow))
    throw LateCells(name);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (const TWrittenCells::TBlock& block : written->Blocks) {
    written->Data->SetPosition(block.Offset);
    for (std::int64_t done = 0; done < block.Length;) {
      const auto count =
          static_cast<std::size_t>(std::min<std::int64_t>(block.Length - done, kCopyPiece));
      if (written->Data->Read(piece.data(), count) != count) throw BrokenRows(name);
      FStream->WriteRaw(piece.data(), count);
      done += static_cast<std::int64_t>(count);
    }
  }
}

}  // namespace ssxls
