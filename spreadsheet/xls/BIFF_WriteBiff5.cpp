// Writing a workbook read as Excel 5.0/95 (BIFF5) in its own format: the "Book" stream with 8-bit
// texts in the workbook's code page, LABEL cells instead of the shared-string table, the fixed
// style records of that format, and the short BOF, DIMENSIONS and WINDOW2 forms. What BIFF5 can
// not hold as this writer knows it (formulas, defined names, a password) fails the write with a
// message; nothing is dropped in silence.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_SheetFeatures5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Template5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <string_view>

namespace ssxls {

namespace {

constexpr std::uint16_t kRecIdLABEL = 0x0204;
constexpr std::uint16_t kBiff5Version = 0x0500;
constexpr std::uint16_t kBofWorksheet = 0x0010;
constexpr std::size_t kBiff5WriteAccessSize = 32;
constexpr std::size_t kBiff5Window2Size = 10;
constexpr std::uint16_t kBiff5CellXF = 15;  // the cell format of the fixed style records
constexpr std::size_t kMaxBiff5Text = 255;  // bytes of a header or footer (a count byte)
constexpr std::size_t kMaxBiff5Label = kMaxRecordDataBiff5 - 8;  // after row, column, format, count

}  // namespace

bool TXLSWriteBIFF::Biff5() const {
  return FDocument.Version() == ssruntime::xvExcel50;
}

// Before anything is written: what this writer cannot put into a BIFF5 file fails the write.
void TXLSWriteBIFF::CheckBiff5Content() {
  FCodePage = 1252;
  TRecordStorageGlobals& globals = FDocument.Globals();
  for (std::size_t index = 0; index < globals.Count(); ++index) {
    const TBIFFRecord& record = globals.GetItems(index);
    if (record.Id == kRecIdCODEPAGE && record.Data.size() >= 2) FCodePage = record.Word(0);
  }
  if (!FDocument.Password().empty())
    throw ESpreadsheetXls("An Excel 5.0/95 (BIFF5) workbook can not be written with a password");
  // Names go back as read (their tokens are BIFF5 ones): a name added or changed since can not.
  FBiff5NameIndex = 0;
  const sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  for (int index = 0; index < names.Count(); ++index) {
    const sscore::TXc12DefinedName& name = names.GetItems(index);
    if (name.GetDeleted()) continue;
    const auto& read = FDocument.Biff5Names();
    const bool kept = std::any_of(read.begin(), read.end(), [&](const TRawName& raw) {
      return raw.Name == &name && raw.Content == name.GetContent();
    });
    if (!kept)
      throw ESpreadsheetXls("The defined name \"" + name.GetName() +
                            "\" can not be written to an Excel 5.0/95 (BIFF5) workbook");
  }
}

std::string TXLSWriteBIFF::Biff5Text(const std::string& text, const std::string& where) const {
  std::string bytes;
  if (!platform::Utf8ToCodePage(FCodePage, text, bytes))
    throw ESpreadsheetXls("The text of " + where + " holds characters that code page " +
                          std::to_string(FCodePage) +
                          " of this Excel 5.0/95 (BIFF5) workbook can not hold");
  return bytes;
}

bool TXLSWriteBIFF::WriteBiff5GlobalRecord(const TBIFFRecord& record) {
  switch (record.Id) {
    case kPlaceFormats:
      WriteFormatsBiff5();
      WritePALETTE();
      return true;
    case kPlaceSheets:
      for (TBoundsheet& entry : FBoundsheets) {
        const std::string name = Biff5Text(entry.Name, "the sheet name \"" + entry.Name + "\"");
        if (name.empty() || name.size() > 31)
          throw ESpreadsheetXls("Sheet name \"" + entry.Name +
                                "\" can not be written to an xls file");
        std::vector<std::uint8_t> data;
        PutLong(data, 0);
        data.push_back(entry.Hidden);
        data.push_back(entry.Chart ? 0x02 : 0x00);
        data.push_back(static_cast<std::uint8_t>(name.size()));
        data.insert(data.end(), name.begin(), name.end());
        FStream->WriteHeader(kRecIdBOUNDSHEET, static_cast<std::uint16_t>(data.size()));
        entry.Position = FStream->GetPosition();
        FStream->WriteRaw(data.data(), data.size());
      }
      return true;
    case kRecIdNAME: {
      // The name of this record as read: gone with its sheet, or at its sheet's place now.
      const auto& read = FDocument.Biff5Names();
      const std::size_t at = FBiff5NameIndex++;
      if (at >= read.size() || read[at].Name == nullptr || read[at].Name->GetDeleted()) return true;
      std::vector<std::uint8_t> data = record.Data;
      if (data.size() >= 10)
        SetWordAt(data, 8, static_cast<std::uint16_t>(read[at].Name->GetLocalSheet() + 1));
      WriteRecord(kRecIdNAME, data);
      return true;
    }
    case kRecIdWRITEACCESS: {
      // Count byte and the user name's bytes, filled with blanks.
      std::string user;
      if (!platform::Utf8ToCodePage(FCodePage, FManager.GetWorkbook().UserName, user)) user.clear();
      if (user.size() > kBiff5WriteAccessSize - 1) user.resize(kBiff5WriteAccessSize - 1);
      std::vector<std::uint8_t> data(kBiff5WriteAccessSize, ' ');
      data[0] = static_cast<std::uint8_t>(user.size());
      std::copy(user.begin(), user.end(), data.begin() + 1);
      WriteRecord(kRecIdWRITEACCESS, data);
      return true;
    }
    // Records BIFF5 does not have (the defaults of a file that had none of them), and the
    // tables it keeps elsewhere: the shared strings become LABEL cells.
    case kRecIdTABID:
    case kRecIdDSF:
    case kRecIdPROT4REV:
    case kRecIdREFRESHALL:
    case kRecIdRECALCID:
    case kPlaceNames:
    case kPlaceDrawingGroup:
    case kPlaceSST:
      return true;
    default:
      return false;
  }
}

// The fixed fonts, formats, cell formats and styles of a BIFF5 workbook: every cell takes the
// cell format 15.
void TXLSWriteBIFF::WriteFormatsBiff5() {
  for (int font = 0; font < 4; ++font) {
    std::vector<std::uint8_t> data;
    for (const std::uint16_t word : {200, 0, 0x7FFF, 400, 0}) PutWord(data, word);
    for (const std::uint8_t byte : {0, 0, 0, 0, 5}) data.push_back(byte);
    for (const char letter : std::string_view("Arial"))
      data.push_back(static_cast<std::uint8_t>(letter));
    WriteRecord(kRecIdFONT, data);
  }
  for (const auto& [number, text] : kTemplateNumberFormats) {
    std::vector<std::uint8_t> data;
    PutWord(data, static_cast<std::uint16_t>(number));
    data.push_back(static_cast<std::uint8_t>(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    // BIFF5 FORMAT has the id of BIFF4 and later.
    WriteRecord(kRecIdFORMAT, data);
  }
  // Font, format, type and parent, alignment, used attributes, colours, borders.
  const auto xf = [&](std::uint16_t font, std::uint16_t format, std::uint16_t type,
                      std::uint8_t used) {
    std::vector<std::uint8_t> data;
    PutWord(data, font);
    PutWord(data, format);
    PutWord(data, type);
    data.push_back(0x20);
    data.push_back(used);
    PutLong(data, 0x20C0);
    PutLong(data, 0);
    WriteRecord(kRecIdXF, data);
  };
  xf(0, 0, 0xFFF5, 0);
  for (int index = 1; index <= 2; ++index) xf(1, 0, 0xFFF5, 0xF4);
  for (int index = 3; index <= 4; ++index) xf(2, 0, 0xFFF5, 0xF4);
  for (int index = 5; index <= 14; ++index) xf(0, 0, 0xFFF5, 0xF4);
  xf(0, 0, 0x0001, 0);
  for (const std::uint16_t format : {43, 41, 44, 42, 9}) xf(1, format, 0xFFF5, 0xF8);
  WriteSTYLEs();
}

bool TXLSWriteBIFF::WriteBiff5SheetRecord(const TBIFFRecord& record) {
  const sscore::TXc12DataWorksheet& sheet = *FCurrent->Model;
  switch (record.Id) {
    case kRecIdBOF:
      if (record.Data.size() >= 8 && record.Word(0) == kBiff5Version) return false;
      // A sheet added to the workbook: the BIFF5 worksheet BOF.
      WriteRecord(kRecIdBOF, {kBiff5Version & 0xFF, kBiff5Version >> 8, kBofWorksheet, 0, 0xBB,
                              0x0D, 0xCC, 0x07});
      return true;
    case kRecIdDIMENSIONS: {
      const ssruntime::TXLSCellArea& area = sheet.Cells().Dimension();
      const bool empty = area.Row2 < area.Row1 || area.Col2 < area.Col1 ||
                         FCurrent->Model->Cells().GetLastRow() < 0;
      std::vector<std::uint8_t> data;
      PutWord(data, empty ? 0 : static_cast<std::uint16_t>(std::min(area.Row1, kXlsMaxRow)));
      PutWord(data, empty ? 0 : static_cast<std::uint16_t>(std::min(area.Row2 + 1, 0xFFFF)));
      PutWord(data, empty ? 0 : static_cast<std::uint16_t>(std::min(area.Col1, kXlsMaxCol)));
      PutWord(data, empty ? 0 : static_cast<std::uint16_t>(std::min(area.Col2, kXlsMaxCol) + 1));
      PutWord(data, 0);
      WriteRecord(kRecIdDIMENSIONS, data);
      return true;
    }
    case kRecIdWINDOW2: {
      // The short form: flags, top row, left column and the grid colour as read.
      TBIFFRecord shortForm = record;
      if (shortForm.Data.size() > kBiff5Window2Size) {
        shortForm.Data.resize(kBiff5Window2Size);
        SetWordAt(shortForm.Data, 6, 0);
        SetWordAt(shortForm.Data, 8, 0);
      }
      WriteWINDOW2(shortForm);
      return true;
    }
    case kPlacePageBreaks:
      WriteBiff5PageBreaks(0x001B, sheet.RowBreaks, kXlsMaxRow);
      WriteBiff5PageBreaks(0x001A, sheet.ColBreaks, kXlsMaxCol);
      return true;
    case kPlaceHeaderFooter:
      WriteBiff5HeaderText(0x0014, sheet.HeaderFooter.OddHeader, "the header");
      WriteBiff5HeaderText(0x0015, sheet.HeaderFooter.OddFooter, "the footer");
      return true;
    case kPlaceObjects:
      // BIFF5 has no drawing layer of this kind, merged cells nor hyperlink records: panes and
      // selections alone.
      WriteWindowRecords();
      return true;
    case kPlaceCondFmts:
    case kPlaceValidations:
      return true;
    default:
      return false;
  }
}

void TXLSWriteBIFF::WriteBiff5PageBreaks(std::uint16_t id, const sscore::TXc12PageBreaks& breaks,
                                         int maxPosition) {
  std::vector<std::uint16_t> positions;
  for (int index = 0; index < breaks.Count(); ++index) {
    const std::uint32_t position = breaks.GetItems(index).Id;
    if (position <= static_cast<std::uint32_t>(maxPosition))
      positions.push_back(static_cast<std::uint16_t>(position));
  }
  if (positions.empty()) return;
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<std::uint8_t> data;
  PutWord(data, static_cast<std::uint16_t>(positions.size()));
  for (const std::uint16_t position : positions) PutWord(data, position);
  WriteRecord(id, data);
}

void TXLSWriteBIFF::WriteBiff5HeaderText(std::uint16_t id, const std::string& text,
                                         const std::string& what) {
  std::vector<std::uint8_t> data;
  if (!text.empty()) {
    const std::string bytes = Biff5Text(text, what + " of sheet \"" + FCurrent->Model->Name + "\"");
    if (bytes.size() > kMaxBiff5Text)
      throw ESpreadsheetXls("The text of " + what + " of sheet \"" + FCurrent->Model->Name +
                            "\" is longer than the 255 characters of an Excel 5.0/95 workbook");
    data.push_back(static_cast<std::uint8_t>(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  WriteRecord(id, data);
}

// LABEL: row, column and cell format (in data already), u16 byte count, the bytes.
void TXLSWriteBIFF::WriteLABEL(std::vector<std::uint8_t>& data, int col, int row, int sstIndex) {
  sscore::TXc12DataSST& sst = FManager.GetSST();
  const std::string text = sst.GetItems(sstIndex) != nullptr ? sst.GetDisplayText(sstIndex) : "";
  const std::string bytes = Biff5Text(text, "cell " + CellName(col, row));
  if (bytes.size() > kMaxBiff5Label)
    throw ESpreadsheetXls("The text of cell " + CellName(col, row) + " is longer than the " +
                          std::to_string(kMaxBiff5Label) +
                          " bytes an Excel 5.0/95 (BIFF5) cell holds");
  PutWord(data, static_cast<std::uint16_t>(bytes.size()));
  data.insert(data.end(), bytes.begin(), bytes.end());
  WriteRecord(kRecIdLABEL, data);
}

}  // namespace ssxls
