#include "spreadsheet/xls/BIFF_Read5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Write5.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include "platform/LongWork.h"
#include "platform/TextCase.h"
#include "platform/TextCodec.h"

#include <cstdio>
#include <cstring>
#include <span>

namespace ssxls {

namespace {

constexpr std::uint16_t kBofGlobals = 0x0005;
constexpr std::uint16_t kBofVBModule = 0x0006;
constexpr std::uint16_t kBofWorksheet = 0x0010;
constexpr std::uint16_t kBofChart = 0x0020;
constexpr std::uint16_t kBofMacroSheet = 0x0040;
constexpr std::uint16_t kBofWorkspace = 0x0100;  // BIFF4 workbook globals
constexpr std::size_t kMaxGlobalsBof = 256;
constexpr std::uint16_t kWrittenBuild = 6319;  // the build a read workbook's BOF carries on
constexpr std::uint16_t kRecIdUSERSVIEWBEGIN = 0x01AA;
constexpr std::uint16_t kRecIdUSERSVIEWEND = 0x01AB;
constexpr int kUnknownEncryptionError = 1002;
constexpr int kEncryptedFileError = 1003;
constexpr int kWrongPasswordError = 1004;

}  // namespace

std::string ReadRecordErrorMessage(int recordNumber, std::uint16_t id, std::int64_t offset,
                                   std::string_view message) {
  char head[96];
  std::snprintf(head, sizeof head, "Error on reading record # %d, %.4X Offs: %.8X\r", recordNumber,
                static_cast<unsigned>(id), static_cast<unsigned>(offset));
  return std::string(head) + std::string(message);
}

TXLSReadBIFF::TXLSReadBIFF(TBIFF5& document)
    : FDocument(document),
      FManager(document.Manager()),
      FStream(std::make_unique<TXLSStream>(document.VBA())) {}

TXLSReadBIFF::~TXLSReadBIFF() = default;

void TXLSReadBIFF::LoadFromStream(ssruntime::TStream* stream) {
  FBoundSheets.clear();
  FCurrentSheet = -1;
  FBoundSheetIndex = -1;
  FDocument.SetDefaultStyles(false);
  FStream->SetExtraObjects(&FDocument.Extras());
  FStream->SetSourceStream(stream);
  FVersion = FStream->OpenRead(FDocument.FileName());
  if (FVersion == ssruntime::xvNone) throw ESpreadsheetXls(kNotExcelWorkbook);
  for (const std::string& damaged : FStream->DamagedStreams())
    FDocument.ReadNotes().push_back(damaged + ": left out");
  FDocument.SetVersion(FVersion);
  FBuffer.assign(FDocument.MaxRecordSize(), 0);
  FCurrentList = &FDocument.Globals();
  FPlainWorksheet = FVersion <= ssruntime::xvExcel40;
  FGlobalsEnded = false;
  ReadLoop();
  // A workbook stream that ends inside its globals has lost its sheets: read empty it would
  // pass for a workbook without cells.
  if (!FPlainWorksheet && !FGlobalsEnded)
    throw ESpreadsheetXls("The workbook stream ends before the end of its globals (no EOF record)");
  FinishDrawings();
  FStream->Close();
  // A BIFF4 worksheet is written back as BIFF5.
  if (FVersion == ssruntime::xvExcel40) FDocument.SetVersion(ssruntime::xvExcel50);
}

void TXLSReadBIFF::ReadLoop() {
  FStream->Seek(0, 0);
  int recordNumber = 0;
  bool inCustomView = false;
  int chartDepth = 0;  // inside an embedded chart of a worksheet, or a chart sheet
  TChartSheet* chartSheet = nullptr;
  std::vector<TDrawingRecord> chartRecords;  // of the chart sheet being read
  const auto finishChartSheet = [&] {
    if (chartSheet->IsChart()) {
      chartSheet->Root.Read(chartRecords, 0, &FManager.GetStyleSheet().Fonts(),
                            &FDocument.DrawingGroup());
    } else {
      for (TDrawingRecord& record : chartRecords)
        chartSheet->Records.push_back({record.Id, std::move(record.Data)});
    }
    chartRecords.clear();
    chartSheet = nullptr;
  };
  FInWorksheet = false;
  for (;; ++recordNumber) {
    // A large workbook takes seconds to read: the program may answer its user (and stop).
    if ((recordNumber & 0xFFF) == 0) platform::PollLongWork();
    const std::int64_t offset = FStream->GetPosition();
    if (FStream->ReadHeader(FHeader) < 4) break;
    bool sheetEnded = false;
    bool lastSheetEnded = false;
    try {
      if ((FHeader.RecID & 0x8000) != 0) throw ESpreadsheetXls("Bad record in file");
      ReadData();
      if (inCustomView) {
        inCustomView = FHeader.RecID != kRecIdUSERSVIEWEND;
        continue;
      }
      if (chartDepth > 0) {
        // An embedded chart stays raw in its sheet's list; a chart sheet goes to its holder.
        if (IsBofId(FHeader.RecID)) ++chartDepth;
        if (FHeader.RecID == kRecIdEOF) --chartDepth;
        if (chartSheet != nullptr)
          chartRecords.push_back(
              {FHeader.RecID,
               std::vector<std::uint8_t>(FBuffer.begin(), FBuffer.begin() + FHeader.Length)});
        else if (!FPlainWorksheet)
          FCurrentList->Add(FHeader.RecID, FHeader.Length, FBuffer.data());
        if (chartDepth == 0 && chartSheet != nullptr) {
          finishChartSheet();
          if (FBoundSheetIndex >= static_cast<int>(FBoundSheets.size()) - 1) break;
        }
        continue;
      }
      if (FHeader.RecID == kRecIdUSERSVIEWBEGIN) {
        inCustomView = true;
        continue;
      }
      const bool sheetBof = IsBofId(FHeader.RecID) && FHeader.Length >= 4;
      if (sheetBof && (U16(2) == kBofChart || (!FInWorksheet && KeepsSheetAsRead(U16(2))))) {
        chartDepth = 1;
        if (FInWorksheet) {
          if (!FPlainWorksheet) FCurrentList->Add(FHeader.RecID, FHeader.Length, FBuffer.data());
          continue;
        }
        ++FBoundSheetIndex;
        auto& added = FDocument.ChartSheets().emplace_back(std::make_unique<TChartSheet>());
        chartSheet = added.get();
        chartSheet->BoundsheetIndex = FBoundSheetIndex;
        if (FBoundSheetIndex < static_cast<int>(FBoundSheets.size())) {
          const TBoundSheet& entry = FBoundSheets[static_cast<std::size_t>(FBoundSheetIndex)];
          chartSheet->Name = entry.Name;
          chartSheet->Hidden = entry.Hidden;
          if (U16(2) != kBofChart) chartSheet->SheetType = entry.SheetType;
        }
        chartRecords.push_back(
            {FHeader.RecID,
             std::vector<std::uint8_t>(FBuffer.begin(), FBuffer.begin() + FHeader.Length)});
        continue;
      }
      FKeepRaw = true;
      if (IsBofId(FHeader.RecID)) {
        FKeepRaw = false;
        RecBOF();
        FInWorksheet = FCurrentSheet >= 0 && FCurrentList != &FDocument.Globals();
      } else if (FHeader.RecID == kRecIdEOF) {
        FKeepRaw = false;
        RecEOF();
        sheetEnded = FInWorksheet;
        FInWorksheet = false;
        lastSheetEnded =
            FBoundSheets.empty() || FBoundSheetIndex >= static_cast<int>(FBoundSheets.size()) - 1;
      } else {
        Dispatch();
      }
      if (FKeepRaw && !FPlainWorksheet)
        FCurrentList->Add(FHeader.RecID, FHeader.Length, FBuffer.data());
      FPreviousId = FHeader.RecID;
    } catch (const EXlsEncrypted&) {
      throw;  // the file is whole: no record is at fault
    } catch (const std::exception& error) {
      throw ESpreadsheetXls(
          ReadRecordErrorMessage(recordNumber, FHeader.RecID, offset, error.what()));
    }
    // Outside the record's messages: what fails here is the temporary file, not the record.
    if (sheetEnded) WriteOutSheetRows();
    if (lastSheetEnded) break;
  }
  if (chartSheet != nullptr) finishChartSheet();  // a chart sheet cut off before its EOF
}

// Cells added later go after the sheet's last cell: rows holding only formats after it keep the
// sheet in memory, since those cells would land in rows moved out already.
void TXLSReadBIFF::WriteOutSheetRows() {
  if (!FDocument.WriteOutRowsOnRead() || FPlainWorksheet) return;
  sscore::TXLSCellMMU& cells = CurrentSheet().Cells();
  const int lastRow = cells.GetLastRow();
  if (lastRow < 0 || lastRow != cells.LastCellRow()) return;
  TXLSWriteBIFF(FDocument).WriteOutRows(FCurrentSheet, false);
}

// A sheet whose BOUNDSHEET entry names another kind than a worksheet or a chart (a macro
// sheet, a VB module) is kept as read, in its place among the sheets. One that BOUNDSHEET calls
// a worksheet is read as one, whatever its BOF says, and so is one whose BOF is of no kind of
// the format (the data sheet some programs write under a chart's entry), as other readers do.
bool TXLSReadBIFF::KeepsSheetAsRead(std::uint16_t type) const {
  if (type == kBofGlobals || type == kBofChart || type == kBofWorkspace) return false;
  const auto next = static_cast<std::size_t>(FBoundSheetIndex + 1);
  if (next >= FBoundSheets.size() || FBoundSheets[next].SheetType == 0) return false;
  return FBoundSheets[next].SheetType != TChartSheet::kChart || IsSheetKind(type);
}

bool TXLSReadBIFF::IsSheetKind(std::uint16_t type) {
  return type == kBofGlobals || type == kBofVBModule || type == kBofWorksheet ||
         type == kBofChart || type == kBofMacroSheet || type == kBofWorkspace;
}

void TXLSReadBIFF::ReadData() {
  if (FHeader.Length > FBuffer.size()) FBuffer.resize(FHeader.Length);
  const std::size_t got = FStream->Read(FBuffer.data(), FHeader.Length);
  // A record of a sheet cut off by the end of the stream is read with what is there. One of the
  // globals would take the sheets with it: the workbook stream is damaged there.
  if (got < FHeader.Length && FCurrentList == &FDocument.Globals() && !FPlainWorksheet) {
    // A cell format has one size (20 bytes, 16 before BIFF8): one whose length is damaged is
    // read at that size and the records behind it follow, as other readers take it.
    const std::size_t xfSize = Is97() ? 20 : 16;
    if (FHeader.RecID == 0x00E0 && got >= xfSize) {
      FStream->Seek(static_cast<std::int64_t>(xfSize) - static_cast<std::int64_t>(got), 1);
      char note[112];
      std::snprintf(note, sizeof note,
                    "a cell format (XF record) claims %u bytes: read as its %zu bytes",
                    static_cast<unsigned>(FHeader.Length), xfSize);
      FDocument.ReadNotes().push_back(note);
      FHeader.Length = static_cast<std::uint16_t>(xfSize);
      return;
    }
    char text[112];
    std::snprintf(text, sizeof text,
                  "Record %.4X claims %u bytes, the workbook stream holds %zu more",
                  static_cast<unsigned>(FHeader.RecID), static_cast<unsigned>(FHeader.Length), got);
    throw ESpreadsheetXls(text);
  }
  if (got < FHeader.Length) {
    std::memset(FBuffer.data() + got, 0, FHeader.Length - got);
    FHeader.Length = static_cast<std::uint16_t>(got);
  }
}

void TXLSReadBIFF::ReadNextRecord(std::uint16_t expectedId, std::vector<std::uint8_t>& data) {
  TBIFFHeader header;
  if (FStream->ReadHeader(header) < 4 || header.RecID != expectedId)
    throw ESpreadsheetXls("Record missing");
  data.resize(header.Length);
  data.resize(FStream->Read(data.data(), data.size()));
}

void TXLSReadBIFF::Need(std::size_t bytes) const {
  if (FHeader.Length >= bytes) return;
  char text[96];
  std::snprintf(text, sizeof text, "Record %.4X is shorter than %zu bytes (%u)",
                static_cast<unsigned>(FHeader.RecID), bytes, static_cast<unsigned>(FHeader.Length));
  throw ESpreadsheetXls(text);
}

std::uint16_t TXLSReadBIFF::U16(std::size_t at) const {
  Need(at + 2);
  return static_cast<std::uint16_t>(FBuffer[at] | FBuffer[at + 1] << 8);
}

std::uint32_t TXLSReadBIFF::U32(std::size_t at) const {
  Need(at + 4);
  return static_cast<std::uint32_t>(FBuffer[at] | FBuffer[at + 1] << 8 | FBuffer[at + 2] << 16 |
                                    static_cast<std::uint32_t>(FBuffer[at + 3]) << 24);
}

double TXLSReadBIFF::F64(std::size_t at) const {
  Need(at + 8);
  double value = 0;
  std::memcpy(&value, &FBuffer[at], 8);
  return value;
}

std::string TXLSReadBIFF::Text8(const std::uint8_t* bytes, std::size_t count) const {
  if (Is97()) return ssruntime::ByteBufToStr(bytes, count);
  return platform::CodePageToUtf8(FCodePage,
                                  std::string_view(reinterpret_cast<const char*>(bytes), count));
}

std::string TXLSReadBIFF::RecordText(std::size_t at, std::size_t count, bool flagged) const {
  if (count == 0) return {};
  if (flagged && Is97()) {
    Need(at + 1);
    const bool wide = (FBuffer[at] & 1) != 0;
    Need(at + 1 + count * (wide ? 2 : 1));
    return ssruntime::FlaggedCharsToStr(&FBuffer[at], FHeader.Length - at, static_cast<int>(count));
  }
  Need(at + count);
  return Text8(&FBuffer[at], count);
}

void TXLSReadBIFF::Store() {
  FKeepRaw = false;
  if (FPlainWorksheet) return;
  if (!FCurrentList->StoreDefaultRecord(FHeader.RecID, FHeader.Length, FBuffer.data()))
    FKeepRaw = true;
}

void TXLSReadBIFF::Place(std::uint16_t placeholder) {
  if (!FPlainWorksheet) FCurrentList->PlaceBlock(placeholder);
}

void TXLSReadBIFF::RecBOF() {
  FSharedFormulas.clear();
  FPendingArray.clear();
  FDataTables.clear();
  Need(4);
  const std::uint16_t type = U16(2);
  switch (type) {
    case kBofGlobals: {
      if (FHeader.Length > kMaxGlobalsBof) throw ESpreadsheetXls("Invalid BOF size");
      if (FHeader.Length >= 6) {
        FBuffer[4] = static_cast<std::uint8_t>(kWrittenBuild & 0xFF);
        FBuffer[5] = static_cast<std::uint8_t>(kWrittenBuild >> 8);
      }
      FCurrentList = &FDocument.Globals();
      Store();
      FKeepRaw = false;
      return;
    }
    case kBofWorksheet:
      BeginWorksheet();
      return;
    case kBofVBModule:
    case kBofMacroSheet:
      // Listed as a worksheet (the others are kept as read before they get here).
      BeginWorksheet();
      return;
    case kBofWorkspace:
      throw ESpreadsheetXls("BIFF4 Workbook unhandled");
    default:
      // A sheet's substream of no kind of the format holds cells as a worksheet does.
      if (FBoundSheets.empty() || FInWorksheet) return;
      char kind[8];
      std::snprintf(kind, sizeof kind, "%.4X", static_cast<unsigned>(type));
      FDocument.ReadNotes().push_back("sheet " + std::to_string(FBoundSheetIndex + 2) +
                                      " is a substream of kind " + kind +
                                      ", which the format does not have: read as a worksheet");
      BeginWorksheet();
      return;
  }
}

void TXLSReadBIFF::BeginWorksheet() {
  ++FBoundSheetIndex;
  ++FCurrentSheet;
  if (FPlainWorksheet && FBoundSheets.empty()) {
    // A BIFF2-4 worksheet file holds one sheet and no sheet list.
    if (FCurrentSheet > 0) throw ESpreadsheetXls("A worksheet file holds more than one sheet");
    TSheet& sheet = FDocument.Sheets().Add(0);
    sheet.Name = "Sheet1";
    sheet.Filled = true;
    sscore::TXc12DataWorksheet& model = FManager.GetSheets().Add(-1);
    model.Name = "Sheet1";
    FCurrentList = &sheet.Records();
    BeginSheetSettings();
    return;
  }
  if (FBoundSheetIndex < static_cast<int>(FBoundSheets.size()) &&
      FBoundSheets[static_cast<std::size_t>(FBoundSheetIndex)].SheetType != 0) {
    // The entry named another kind (a chart): the sheet of the substream takes its place.
    FDocument.Sheets().Insert(FCurrentSheet);
    FManager.GetSheets().Insert(FCurrentSheet).State =
        FBoundSheets[static_cast<std::size_t>(FBoundSheetIndex)].Hidden;
  }
  if (FCurrentSheet >= FDocument.Sheets().Count() ||
      FBoundSheetIndex >= static_cast<int>(FBoundSheets.size()))
    throw ESpreadsheetXls("Worksheet without BOUNDSHEET record");
  TSheet& sheet = FDocument.Sheets().GetSheet(FCurrentSheet);
  sheet.Filled = true;
  TBoundSheet& entry = FBoundSheets[static_cast<std::size_t>(FBoundSheetIndex)];
  if (entry.Name.empty()) NameNamelessSheet(entry);
  // Set without the duplicate test: the names of a valid file are unique among themselves,
  // and the default names of sheets not reached yet must not stand in the way.
  sheet.Name = entry.Name;
  sheet.Hidden = entry.Hidden;
  sheet.BoundsheetIndex = FBoundSheetIndex;
  FManager.GetSheets().GetItems(FCurrentSheet).Name = entry.Name;
  FCurrentList = &sheet.Records();
  // Read as a worksheet, whatever kind its BOF names, the sheet is written as one.
  FBuffer[2] = static_cast<std::uint8_t>(kBofWorksheet);
  FBuffer[3] = 0;
  Store();
  FKeepRaw = false;
  BeginSheetSettings();
}

// "Sheet" and the sheet's place among the BOUNDSHEET entries, counted from 1 (the next free
// number when another sheet has that name), as other readers name it.
void TXLSReadBIFF::NameNamelessSheet(TBoundSheet& entry) {
  const auto taken = [&](const std::string& name) {
    for (const TBoundSheet& other : FBoundSheets)
      if (platform::SameTextIgnoringCase(other.Name, name)) return true;
    return FManager.GetSheets().FindByName(name) >= 0;
  };
  int number = FBoundSheetIndex + 1;
  while (taken("Sheet" + std::to_string(number))) ++number;
  entry.Name = "Sheet" + std::to_string(number);
  FDocument.ReadNotes().push_back("sheet " + std::to_string(FBoundSheetIndex + 1) +
                                  " has no name: read as \"" + entry.Name + "\"");
}

void TXLSReadBIFF::RecEOF() {
  if (FCurrentList == &FDocument.Globals()) FGlobalsEnded = true;
  Store();
  FKeepRaw = false;
  FSharedFormulas.clear();
  FPendingArray.clear();
  FDataTables.clear();
}

// RC4 opens under the published default password or, when the document has a password event,
// under the password it gives; the document then keeps that password so that the workbook is
// written back encrypted. FILEPASS itself is never kept.
void TXLSReadBIFF::RecFILEPASS() {
  FKeepRaw = false;
  const std::span<const std::uint8_t> data(FBuffer.data(), FHeader.Length);
  // Type 1 is RC4; its CryptoAPI versions are not handled. Any other version of type 1 is
  // left to the password check, which it fails.
  const bool typeRc4 = FHeader.Length >= 2 && FBuffer[0] == 1 && FBuffer[1] == 0;
  int error = 0;
  std::string password = kDefaultXlsPassword;
  if (!Is97() || !typeRc4 || FilePassKind(data) == TFilePassKind::CryptoApi) {
    error = kUnknownEncryptionError;
  } else if (!FStream->CheckPassword(data, password)) {
    error = kEncryptedFileError;
    if (FDocument.OnPassword()) {
      password.clear();
      FDocument.OnPassword()(password);
      if (!password.empty())
        error = FStream->CheckPassword(data, password) ? 0 : kWrongPasswordError;
    }
  }
  if (error == 0) {
    FDocument.SetPassword(password);
    return;
  }
  const auto named = [&](const std::string& text) {
    return FDocument.FileName().empty() ? text : FDocument.FileName() + ": " + text;
  };
  try {
    FManager.GetErrors()->Error("", error);
  } catch (const ssruntime::ESpreadsheet& raised) {
    throw EXlsEncrypted(named(raised.what()));
  }
  // An error list or event took the error: the file still cannot be read.
  throw EXlsEncrypted(named("E" + ssruntime::TXLSErrorManager::CodeToText("", error)));
}

bool TXLSReadBIFF::Dispatch() {
  const std::uint16_t id = FHeader.RecID;
  const bool inGlobals = FCurrentList == &FDocument.Globals();
  switch (id) {
    case 0x0000:
      // BIFF2's DIMENSIONS, which no later version has (some writers pad with empty records
      // of that id): the used area comes from the cells.
      FKeepRaw = false;
      break;
    case 0x0002:
      RecINTEGER();
      break;
    case 0x0003:
      RecNUMBER_BIFF2();
      break;
    case 0x0004:
      RecLABEL_BIFF2();
      break;
    case 0x0006:
    case 0x0206:
    case 0x0406:
      RecFORMULA();
      break;
    case 0x0207:
    case 0x0221:
    case 0x0236:
    case 0x04BC:
    case 0x00BC:
      RecStrayFormulaPart();
      break;
    case 0x000C:
    case 0x000D:
    case 0x000E:
    case 0x000F:
    case 0x0010:
    case 0x0011:
    case 0x0019:
    case 0x0040:
    case 0x0080:
    case 0x008D:
    case 0x009C:
    case 0x0161:
    case 0x01AF:
    case 0x01B7:
    case 0x01C1:
    case 0x003D:
    case 0x0055:
    case 0x005F:
    case 0x00DA:
    case 0x0225:
      Store();
      break;
    case 0x002A:
    case 0x002B:
    case 0x0082:
    case 0x0083:
    case 0x0084:
    case 0x0081:
    case 0x00A1:
    case 0x023E:
      if (!RecSheetSetting()) Store();
      break;
    case 0x0041:
      RecPANE();
      break;
    case 0x001D:
      RecSELECTION();
      break;
    case 0x01B8:
      RecHLINK();
      break;
    case 0x0022:
      if (FHeader.Length >= 2) FManager.GetWorkbook().WorkbookPr.Date1904 = U16(0) == 1;
      Store();
      break;
    case 0x0012:
    case 0x0013:
      if (inGlobals || !RecSheetProtection()) Store();
      break;
    case 0x0063:
    case 0x00DD:
    case 0x0867:
      RecSheetProtection();
      break;
    case 0x0014:
    case 0x0015:
      if (!RecPlacedSetting()) Place(kPlaceHeaderFooter);
      break;
    case 0x0017:
    case 0x0023:
    case 0x0223:
    case 0x01AE:
      if (!Is97()) break;
      Place(kPlaceNames);
      FKeepRaw = false;
      if (id == 0x01AE)
        FDocument.ExternNames().ReadSupBook(FBuffer.data(), FHeader.Length);
      else if (id == 0x0017)
        FDocument.ExternNames().ReadExternSheet(FBuffer.data(), FHeader.Length);
      else
        FDocument.ExternNames().AddExternName(FBuffer.data(), FHeader.Length);
      break;
    case 0x0018:
    case 0x0218:
      // BIFF5 names stay raw too: that format is written back with its own tokens.
      FKeepRaw = FVersion == ssruntime::xvExcel50 && id == 0x0018 && !FPlainWorksheet;
      if (FVersion >= ssruntime::xvExcel50)
        RecNAME();
      else if (FVersion == ssruntime::xvExcel40 && id == 0x0218)
        RecNAME4();  // BIFF2 and BIFF3 files are not written: their names are not read
      break;
    case 0x001A:
    case 0x001B:
      if (!RecPlacedSetting()) Place(kPlacePageBreaks);
      break;
    case 0x0026:
    case 0x0027:
    case 0x0028:
    case 0x0029:
      if (!RecPlacedSetting()) Place(kPlaceMargins);
      break;
    case 0x002F:
      RecFILEPASS();
      break;
    case 0x0031:
      RecFONT();
      break;
    case 0x0231:
      RecFONT34();
      break;
    case 0x0042:
      RecCODEPAGE();
      if (FVersion > ssruntime::xvExcel40)
        Store();
      else
        FKeepRaw = false;
      break;
    case 0x0059:
      RecXCT();
      break;
    case 0x005B:
      FDocument.FileSharing().assign(FBuffer.data(), FBuffer.data() + FHeader.Length);
      FKeepRaw = false;
      break;
    case 0x005C:
      RecWRITEACCESS();
      break;
    case 0x007D:
      RecCOLINFO();
      break;
    case 0x007E:
    case 0x027E:
      RecRK();
      break;
    case 0x0085:
      RecBOUNDSHEET();
      break;
    case 0x008C:
      if (Is97())
        Store();
      else
        FKeepRaw = false;
      break;
    case 0x0092:
      RecPALETTE();
      break;
    case 0x00BD:
      RecMULRK();
      break;
    case 0x00BE:
      RecMULBLANK();
      break;
    case 0x00D7:
    case 0x00FF:
    case 0x01A9:
    case 0x020B:
    case 0x00ED:
      FKeepRaw = false;
      break;
    case 0x0892:
      RecSTYLEEXT();
      break;
    case 0x001E:
    case 0x041E:
      RecFORMAT();
      break;
    case 0x0043:
      RecXF_BIFF2();
      break;
    case 0x00E0:
      RecXF();
      break;
    case 0x0243:
    case 0x0443:
      RecXF_BIFF34();
      break;
    case 0x00E5:
      RecMERGEDCELLS();
      break;
    case 0x00EC:
      Place(kPlaceObjects);
      if (Is97() && !inGlobals) RecMSODRAWING();
      break;
    case 0x001C:
      if (Is97() && !inGlobals) RecNOTE();
      break;
    case 0x00EB:
      Place(kPlaceDrawingGroup);
      if (Is97()) RecMSODRAWINGGROUP();
      break;
    case 0x00FC:
      RecSST();
      break;
    case 0x00FD:
      RecLABELSST();
      break;
    case 0x0200:
      RecDIMENSIONS();
      break;
    case 0x0201:
      RecBLANK();
      break;
    case 0x0203:
      RecNUMBER();
      break;
    case 0x00D6:  // RSTRING: a LABEL with formatting runs after the text; the text is read
      if (FVersion >= ssruntime::xvExcel50) RecLABEL();
      break;
    case 0x0204:
      if (FVersion <= ssruntime::xvExcel40)
        RecLABEL34();
      else
        RecLABEL();
      break;
    case 0x0205:
      RecBOOLERR();
      break;
    case 0x0208:
      RecROW();
      break;
    case 0x0293:
      RecSTYLE();
      break;
    case 0x01B0:
      if (Is97() && !inGlobals) RecCONDFMT();
      break;
    case 0x01B2:
      if (Is97() && !inGlobals) RecDVAL();
      break;
    case 0x01BE:
      if (Is97() && !inGlobals) RecDV();
      break;
    case 0x009B:
    case 0x009D:
    case 0x009E:
      if (Is97() && !inGlobals) RecAUTOFILTER();
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace ssxls
