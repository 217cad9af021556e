// The BIFF8 writer's driver: the sheet plan, the globals and sheet record lists walked in order,
// BOUNDSHEET positions patched as each sheet begins.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_SheetFeatures5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace ssxls {

std::string WriteRecordErrorMessage(int recordNumber, const std::string& message) {
  char head[48];
  std::snprintf(head, sizeof head, "Error on writing record # %d\r", recordNumber);
  return head + message;
}

TXLSWriteBIFF::TXLSWriteBIFF(TBIFF5& document)
    : FDocument(document), FManager(document.Manager()) {}

TXLSWriteBIFF::~TXLSWriteBIFF() = default;

// Worksheets read from BIFF2 and BIFF3 files have no form this engine writes (BIFF4 ones are
// written as BIFF5). Both roads, a session's check before its rows and the write itself, give
// this one text.
void TXLSWriteBIFF::CheckEdition() const {
  if (FDocument.Version() != ssruntime::xvExcel97 && !Biff5())
    throw ESpreadsheetXls("Can not write Excel 2.1/3.0 files");
}

void TXLSWriteBIFF::CheckWritable() {
  CheckEdition();
  if (Biff5()) CheckBiff5Content();
  PlanSheets();
  PlanReadSheetPlaces();
  for (const TBoundsheet& entry : FBoundsheets) CheckSheetName(entry);
  if (Biff5()) CheckBiff5Formulas();
}

void TXLSWriteBIFF::SaveToStream(ssruntime::TStream* stream) {
  CheckEdition();
  if (Biff5()) CheckBiff5Content();
  PlanSheets();
  PlanReadSheetPlaces();
  if (!Biff5()) PlanFormulas();
  FStream = std::make_unique<TXLSStream>(FDocument.VBA());
  FStream->SetExtraObjects(&FDocument.Extras());
  FStream->SetSaveMacros(true);
  // A workbook whose rows went out of memory while it was filled is large: its stream waits on
  // disk as well (but for an encrypted one, which is enciphered in memory).
  FStream->SetWorkbookOnDisk(FDocument.Password().empty() &&
                             std::any_of(FPlans.begin(), FPlans.end(), [](const TSheetPlan& plan) {
                               return WrittenCellsOf(plan) != nullptr;
                             }));
  FStream->SetTargetStream(stream);
  FStream->OpenWrite(FDocument.FileName(), Biff5() ? ssruntime::xvExcel50 : ssruntime::xvExcel97);
  WriteGlobals();
  for (std::size_t plan = 0; plan < FPlans.size(); ++plan) WriteSheet(plan);
  for (std::size_t entry = 0; entry < FBoundsheets.size(); ++entry) {
    const TBoundsheet& sheet = FBoundsheets[entry];
    if (sheet.Chart && !FChartWritten[static_cast<std::size_t>(sheet.Index)])
      WriteChartSheet(*FDocument.ChartSheets()[static_cast<std::size_t>(sheet.Index)], entry);
  }
  if (!FDocument.Password().empty()) FStream->EncryptStream();
  if (FStream->SaveMacros()) FStream->WriteVBAStorage();
  FStream->Close();
  FStream.reset();
}

// Each model sheet takes the record list of the document sheet at its place. Should the lists
// differ in length (a model changed behind the API), a sheet takes the list of its name, else
// the list at its own place when no other sheet claims it; any other sheet gets defaults.
void TXLSWriteBIFF::PlanSheets() {
  sscore::TXc12DataWorksheets& sheets = FManager.GetSheets();
  TSheets& documentSheets = FDocument.Sheets();
  std::vector<bool> taken(static_cast<std::size_t>(documentSheets.Count()), false);
  FPlans.clear();
  FPlans.resize(static_cast<std::size_t>(sheets.Count()));
  const auto findFree = [&](const std::string& name) -> int {
    for (int index = 0; index < documentSheets.Count(); ++index)
      if (!taken[static_cast<std::size_t>(index)] &&
          platform::SameTextIgnoringCase(documentSheets.GetSheet(index).Name, name))
        return index;
    return -1;
  };
  // The document's list follows the API's inserts and deletes: sheet i is model sheet i.
  const bool inStep = documentSheets.Count() == sheets.Count();
  for (int index = 0; index < sheets.Count(); ++index) {
    TSheetPlan& plan = FPlans[static_cast<std::size_t>(index)];
    plan.Model = &sheets.GetItems(index);
    if (inStep) {
      taken[static_cast<std::size_t>(index)] = true;
      plan.Sheet = &documentSheets.GetSheet(index);
      continue;
    }
    const int found = findFree(plan.Model->Name);
    if (found >= 0) {
      taken[static_cast<std::size_t>(found)] = true;
      plan.Sheet = &documentSheets.GetSheet(found);
    }
  }
  for (int index = 0; index < sheets.Count(); ++index) {
    TSheetPlan& plan = FPlans[static_cast<std::size_t>(index)];
    if (plan.Sheet == nullptr && index < documentSheets.Count() &&
        !taken[static_cast<std::size_t>(index)] &&
        sheets.FindByName(documentSheets.GetSheet(index).Name) < 0) {
      taken[static_cast<std::size_t>(index)] = true;
      plan.Sheet = &documentSheets.GetSheet(index);
    }
    if (plan.Sheet != nullptr && plan.Sheet->Records().Count() > 0) {
      plan.Records = &plan.Sheet->Records();
      plan.BoundsheetIndex = plan.Sheet->BoundsheetIndex;
    } else {
      plan.Defaults = std::make_unique<TRecordStorageSheet>();
      plan.Defaults->SetDefaults();
      plan.Defaults->CopyDefaults();
      plan.Records = plan.Defaults.get();
    }
  }
  // The BOUNDSHEET list: chart sheets keep their places before the sheets that followed them.
  auto& charts = FDocument.ChartSheets();
  FChartWritten.assign(charts.size(), false);
  std::vector<bool> listed(charts.size(), false);
  FBoundsheets.clear();
  const auto addCharts = [&](int below) {
    for (std::size_t chart = 0; chart < charts.size(); ++chart) {
      if (listed[chart] || charts[chart]->BoundsheetIndex >= below) continue;
      listed[chart] = true;
      FBoundsheets.push_back({true, static_cast<int>(chart), charts[chart]->Name,
                              charts[chart]->Hidden, -1, charts[chart]->SheetType});
    }
  };
  for (std::size_t index = 0; index < FPlans.size(); ++index) {
    addCharts(FPlans[index].BoundsheetIndex);
    const sscore::TXc12DataWorksheet& model = *FPlans[index].Model;
    FBoundsheets.push_back({false, static_cast<int>(index), model.Name,
                            static_cast<std::uint8_t>(std::min<int>(model.State, 2)), -1});
  }
  addCharts(INT32_MAX);
}

void TXLSWriteBIFF::WriteRecord(std::uint16_t id, const std::vector<std::uint8_t>& data) {
  if (data.size() > (Biff5() ? kMaxRecordDataBiff5 : kMaxRecordData97))
    throw ESpreadsheetXls("Record " + std::to_string(id) + " holds " + std::to_string(data.size()) +
                          " bytes, more than a record can hold");
  // The records of cells are small: header and data go to the stream in one piece.
  if (std::array<std::uint8_t, 64> record; data.size() <= record.size() - 4) {
    record[0] = static_cast<std::uint8_t>(id);
    record[1] = static_cast<std::uint8_t>(id >> 8);
    record[2] = static_cast<std::uint8_t>(data.size());
    record[3] = static_cast<std::uint8_t>(data.size() >> 8);
    if (!data.empty()) std::memcpy(record.data() + 4, data.data(), data.size());
    FStream->WriteRaw(record.data(), data.size() + 4);
    return;
  }
  FStream->WriteHeader(id, static_cast<std::uint16_t>(data.size()));
  if (!data.empty()) FStream->WriteRaw(data.data(), data.size());
}

void TXLSWriteBIFF::WriteStored(const TBIFFRecord& record) {
  FStream->WriteHeader(record.Id, record.Length());
  if (!record.Data.empty()) FStream->WriteRaw(record.Data.data(), record.Data.size());
}

// --- Globals ---------------------------------------------------------------------------------

void TXLSWriteBIFF::WriteGlobals() {
  TRecordStorageGlobals& globals = FDocument.Globals();
  if (globals.Count() == 0) globals.CopyDefaults();
  for (std::size_t index = 0; index < globals.Count(); ++index) {
    try {
      WriteGlobalRecord(globals.GetItems(index));
      if (index == 0) WriteFILEPASS(globals.GetItems(index));
    } catch (const std::exception& error) {
      throw ESpreadsheetXls(WriteRecordErrorMessage(static_cast<int>(index), error.what()));
    }
  }
}

void TXLSWriteBIFF::WriteGlobalRecord(const TBIFFRecord& record) {
  if (Biff5() && WriteBiff5GlobalRecord(record)) return;
  switch (record.Id) {
    case kRecIdTABID:
      // A TABID read from the file names the sheets as they were: the empty default that
      // every list has stands for the one written now.
      if (record.Data.empty()) WriteTABID();
      return;
    case kRecIdWINDOW1:
      WriteWINDOW1(record);
      return;
    case kRecIdDATEMODE:
      WriteRecord(kRecIdDATEMODE,
                  {static_cast<std::uint8_t>(FManager.GetWorkbook().WorkbookPr.Date1904), 0});
      return;
    case kRecIdRECALCID:
      return;
    case kPlaceFormats:
      WriteFONTs();
      WriteFORMATs();
      WriteXFs();
      WriteSTYLEs();
      WritePALETTE();
      return;
    case kPlaceSheets:
      WriteBOUNDSHEETs();
      return;
    case kPlaceNames:
      WriteNames();
      return;
    case kPlaceSST:
      WriteSST();
      return;
    case kPlaceDrawingGroup:
      WriteDrawingGroup();
      return;
    default:
      // The stored PROTECT and PASSWORD of the workbook go back as they are: one of each.
      WriteStored(record);
      return;
  }
}

// An encrypted workbook has FILEPASS right after its globals BOF.
void TXLSWriteBIFF::WriteFILEPASS(const TBIFFRecord& bof) {
  if (FDocument.Password().empty() || !IsBofId(bof.Id)) return;
  TFilePassData data{};
  data[0] = 1;  // RC4, version 1.1
  data[2] = 1;
  data[4] = 1;
  FStream->CreateFilePass(data, FDocument.Password());
  WriteRecord(kRecIdFILEPASS, std::vector<std::uint8_t>(data.begin(), data.end()));
}

void TXLSWriteBIFF::WriteTABID() {
  std::vector<std::uint8_t> data;
  for (std::size_t index = 0; index < FBoundsheets.size(); ++index)
    PutWord(data, static_cast<std::uint16_t>(index + 1));
  WriteRecord(kRecIdTABID, data);
}

// The stored window with its active and first tab brought within the sheets written.
void TXLSWriteBIFF::WriteWINDOW1(const TBIFFRecord& stored) {
  std::vector<std::uint8_t> data = stored.Data;
  if (data.size() >= 14) {
    const auto last =
        static_cast<std::uint16_t>(FBoundsheets.empty() ? 0 : FBoundsheets.size() - 1);
    SetWordAt(data, 10, std::min(Word16(data, 10), last));
    SetWordAt(data, 12, std::min(Word16(data, 12), last));
  }
  WriteRecord(kRecIdWINDOW1, data);
}

void TXLSWriteBIFF::WriteBOUNDSHEETs() {
  for (TBoundsheet& entry : FBoundsheets) {
    CheckSheetName(entry);
    const std::u16string name = platform::Utf8ToUtf16(entry.Name);
    std::vector<std::uint8_t> data;
    PutLong(data, 0);
    data.push_back(entry.Hidden);
    data.push_back(entry.SheetType);
    data.push_back(static_cast<std::uint8_t>(name.size()));
    PutFlaggedChars(data, name);
    FStream->WriteHeader(kRecIdBOUNDSHEET, static_cast<std::uint16_t>(data.size()));
    entry.Position = FStream->GetPosition();
    FStream->WriteRaw(data.data(), data.size());
  }
}

// Names set through the workbook have 1 to 31 characters; a longer one comes from a file
// another program wrote, which the readers of such files take whole: it is kept as long as the
// record's count byte holds it.
void TXLSWriteBIFF::CheckSheetName(const TBoundsheet& entry) const {
  constexpr std::size_t kMaxNameInRecord = 255;
  const std::size_t length =
      Biff5() ? Biff5Text(entry.Name, "the sheet name \"" + entry.Name + "\"").size()
              : platform::Utf8ToUtf16(entry.Name).size();
  if (length == 0 || length > kMaxNameInRecord)
    throw ESpreadsheetXls("Sheet name \"" + entry.Name + "\" can not be written to an xls file");
}

void TXLSWriteBIFF::PatchPosition(std::size_t entry) {
  const std::int64_t here = FStream->GetPosition();
  const std::int64_t at = FBoundsheets[entry].Position;
  if (at < 0) return;
  FStream->Seek(at, 0);
  FStream->WriteLong(static_cast<std::uint32_t>(here));
  FStream->Seek(0, 2);
}

void TXLSWriteBIFF::WriteChartSheet(TChartSheet& chart, std::size_t entry) {
  PatchPosition(entry);
  FChartWritten[static_cast<std::size_t>(FBoundsheets[entry].Index)] = true;
  if (!chart.IsChart()) {
    for (const TBIFFRecord& record : chart.Records) WriteStored(record);
    return;
  }
  std::vector<TDrawingRecord> records;
  chart.Root.Write(records, ChartFontMap());
  for (const TDrawingRecord& record : records) {
    // The drawing of shapes inside the chart goes on in CONTINUE records when long.
    if (record.Id == kRecIdMSODRAWING)
      FStream->WriteRecordContinued(record.Id, record.Data.data(), record.Data.size());
    else if (Biff5() && record.Id == kRecIdAI)
      WriteBiff5ChartAI(record.Data, false);
    else
      WriteRecord(record.Id, record.Data);
  }
}

// --- Sheets ----------------------------------------------------------------------------------

void TXLSWriteBIFF::WriteSheet(std::size_t planIndex) {
  FCurrent = &FPlans[planIndex];
  std::size_t entry = 0;
  for (; entry < FBoundsheets.size(); ++entry) {
    const TBoundsheet& sheet = FBoundsheets[entry];
    if (!sheet.Chart && sheet.Index == static_cast<int>(planIndex)) break;
    if (sheet.Chart && !FChartWritten[static_cast<std::size_t>(sheet.Index)])
      WriteChartSheet(*FDocument.ChartSheets()[static_cast<std::size_t>(sheet.Index)], entry);
  }
  PatchPosition(entry);
  FCurrent->Model->Cells().CalcDimensions();
  const TRecordStorageSheet& records = *FCurrent->Records;
  // A substream inside the sheet (an embedded chart that the sheet keeps as read) goes back as
  // read, its BOF to its EOF: none of its records are the sheet's own.
  int depth = 0;
  for (std::size_t index = 0; index < records.Count(); ++index) {
    const TBIFFRecord& record = records.GetItems(index);
    if (index > 0 && IsBofId(record.Id)) ++depth;
    if (depth == 0) {
      WriteSheetRecord(record);
      continue;
    }
    // BIFF5 chart series name their sheets by their places in the file.
    if (Biff5() && record.Id == kRecIdAI)
      WriteBiff5ChartAI(record.Data, true);
    else
      WriteStored(record);
    if (record.Id == kRecIdEOF) --depth;
  }
  FCurrent = nullptr;
}

void TXLSWriteBIFF::WriteSheetRecord(const TBIFFRecord& record) {
  if (Biff5() && WriteBiff5SheetRecord(record)) return;
  if (WriteSettingRecord(record)) return;
  switch (record.Id) {
    case kRecIdDIMENSIONS:
      WriteDIMENSIONS();
      return;
    case kPlaceColumns:
      WriteCOLINFOs();
      return;
    case kPlaceCells:
      // Rows written out before the workbook come first, then those the cell store holds.
      WriteWrittenCells();
      WriteROWs(FCurrent->Model->Cells());
      WriteCells(FCurrent->Model->Cells());
      return;
    case kPlaceObjects:
      if (FCurrent->Sheet != nullptr) WriteDrawing(*FCurrent->Sheet);
      WriteWindowRecords();
      WriteMERGEDCELLS();
      // A sheet whose list has no places of its own for these. Hyperlinks go just before the
      // validations, between them and the conditional formats, wherever those land.
      if (FCurrent->Records->IndexOfId(kPlaceCondFmts) < 0) WriteCondFmts();
      if (FCurrent->Records->IndexOfId(kPlaceValidations) < 0) {
        WriteHLINKs();
        WriteValidations();
      }
      return;
    case kPlaceCondFmts:
      WriteCondFmts();
      return;
    case kPlaceValidations:
      WriteHLINKs();
      WriteValidations();
      return;
    case kRecIdDEFCOLWIDTH:
      WriteStored(record);
      WriteAutoFilters();
      return;
    case kRecIdINDEX:
      return;  // its offsets would point at the records as read
    case kRecIdEOF:
      if (!Biff5()) WriteSHEETPROTECTION();
      WriteStored(record);
      return;
    default:
      WriteStored(record);
      return;
  }
}

}  // namespace ssxls
