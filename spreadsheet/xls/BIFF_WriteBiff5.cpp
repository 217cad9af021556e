// Writing a workbook read as Excel 5.0/95 (BIFF5) in its own format: the "Book" stream with 8-bit
// texts in the workbook's code page, LABEL cells instead of the shared-string table, the style
// sheet in the BIFF5 forms of its records, formulas with BIFF5 tokens, and the short BOF,
// DIMENSIONS and WINDOW2 forms. What BIFF5 can not hold as this writer knows it (3-D and
// external references, defined names added or changed, a password) fails the write with a
// message naming it; nothing is dropped in silence.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_SheetFeatures5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "platform/TextCodec.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <string_view>

namespace ssxls {

namespace {

constexpr std::uint16_t kRecIdLABEL = 0x0204;
constexpr std::uint16_t kBiff5Version = 0x0500;
constexpr std::uint16_t kBofWorksheet = 0x0010;
constexpr std::uint16_t kBofGlobals = 0x0005;
constexpr int kCodePageUtf16 = 1200;
constexpr std::size_t kBiff5WriteAccessSize = 32;
constexpr std::size_t kBiff5Window2Size = 10;
constexpr std::size_t kMaxBiff5Text = 255;  // bytes of a header or footer (a count byte)
constexpr std::size_t kMaxBiff5Label = kMaxRecordDataBiff5 - 8;  // after row, column, format, count
constexpr const char* kRefErrorText = "#REF!";  // the text of a name whose sheet went

}  // namespace

bool TXLSWriteBIFF::Biff5() const {
  return FDocument.Version() == ssruntime::xvExcel50;
}

namespace {

// The code page of the workbook's 8-bit texts.
int Biff5CodePage(TBIFF5& document) {
  int codePage = 1252;
  TRecordStorageGlobals& globals = document.Globals();
  for (std::size_t index = 0; index < globals.Count(); ++index) {
    const TBIFFRecord& record = globals.GetItems(index);
    if (record.Id == kRecIdCODEPAGE && record.Data.size() >= 2) codePage = record.Word(0);
  }
  // A worksheet file read (BIFF4 and older) has no globals of its own: those of the built-in
  // empty workbook say UTF-16, which 8-bit texts can not be.
  return codePage == kCodePageUtf16 ? 1252 : codePage;
}

std::string CodePageRefusal(int codePage) {
  return "holds characters that code page " + std::to_string(codePage) +
         " of this Excel 5.0/95 (BIFF5) workbook can not hold";
}

std::string LabelLengthRefusal() {
  return "is longer than the " + std::to_string(kMaxBiff5Label) +
         " bytes an Excel 5.0/95 (BIFF5) cell holds";
}

}  // namespace

std::string Biff5CellTextRefusal(TBIFF5& document, const std::string& text) {
  if (document.Version() != ssruntime::xvExcel50) return {};
  const int codePage = Biff5CodePage(document);
  std::string bytes;
  if (!platform::Utf8ToCodePage(codePage, text, bytes)) return CodePageRefusal(codePage);
  return bytes.size() > kMaxBiff5Label ? LabelLengthRefusal() : std::string();
}

// Before anything is written: what this writer cannot put into a BIFF5 file fails the write.
void TXLSWriteBIFF::CheckBiff5Content() {
  FCodePage = Biff5CodePage(FDocument);
  if (!FDocument.Password().empty())
    throw ESpreadsheetXls("An Excel 5.0/95 (BIFF5) workbook can not be written with a password");
  // Names go back as read (their tokens are BIFF5 ones): a name added or changed since can not.
  // One whose sheet went ("#REF!") goes back with a reference error where it named that sheet.
  FBiff5NameIndex = 0;
  const sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  const auto& read = FDocument.Biff5Names();
  for (int index = 0; index < names.Count(); ++index) {
    const sscore::TXc12DefinedName& name = names.GetItems(index);
    if (name.GetDeleted()) continue;
    const bool kept = std::any_of(read.begin(), read.end(), [&](const TRawName& raw) {
      return raw.Name == &name &&
             (raw.Content == name.GetContent() || name.GetContent() == kRefErrorText);
    });
    if (!kept)
      throw ESpreadsheetXls("The defined name \"" + name.GetName() +
                            "\" can not be written to an Excel 5.0/95 (BIFF5) workbook");
  }
  // The NAME records written leave out the names gone: name tokens count them.
  FBiff5NameIndexes.clear();
  FBiff5NamesWritten = 0;
  bool gone = false;
  for (const TRawName& raw : read) {
    const bool live = raw.Name != nullptr && !raw.Name->GetDeleted();
    gone = gone || !live;
    FBiff5NameIndexes.push_back(live ? ++FBiff5NamesWritten : -1);
  }
  if (!gone) FBiff5NameIndexes.clear();
  FBiff5GlobalTable = ReadBiff5Table(FDocument.Globals());
  FBiff5GlobalTableWritten = FDocument.Globals().IndexOfId(kRecIdEXTERNCOUNT) >= 0;
}

std::string TXLSWriteBIFF::Biff5Text(const std::string& text, const std::string& where) const {
  std::string bytes;
  if (!platform::Utf8ToCodePage(FCodePage, text, bytes))
    throw ESpreadsheetXls("The text of " + where + " " + CodePageRefusal(FCodePage));
  return bytes;
}

bool TXLSWriteBIFF::WriteBiff5GlobalRecord(const TBIFFRecord& record) {
  switch (record.Id) {
    case kRecIdBOF:
      if (record.Data.size() >= 8 && record.Word(0) == kBiff5Version) return false;
      // The globals of the built-in empty workbook: the BIFF5 workbook BOF.
      WriteRecord(kRecIdBOF, {kBiff5Version & 0xFF, kBiff5Version >> 8, kBofGlobals, 0, 0xBB, 0x0D,
                              0xCE, 0x07});
      return true;
    case kRecIdCODEPAGE:
      WriteRecord(kRecIdCODEPAGE, {static_cast<std::uint8_t>(FCodePage),
                                   static_cast<std::uint8_t>(FCodePage >> 8)});
      return true;
    case kPlaceFormats:
      WriteFormatsBiff5();
      WritePALETTE();
      return true;
    case kPlaceSheets:
      for (TBoundsheet& entry : FBoundsheets) {
        CheckSheetName(entry);
        const std::string name = Biff5Text(entry.Name, "the sheet name \"" + entry.Name + "\"");
        std::vector<std::uint8_t> data;
        PutLong(data, 0);
        data.push_back(entry.Hidden);
        data.push_back(entry.SheetType);
        data.push_back(static_cast<std::uint8_t>(name.size()));
        data.insert(data.end(), name.begin(), name.end());
        FStream->WriteHeader(kRecIdBOUNDSHEET, static_cast<std::uint16_t>(data.size()));
        entry.Position = FStream->GetPosition();
        FStream->WriteRaw(data.data(), data.size());
      }
      return true;
    case kRecIdNAME: {
      // The name of this record as read: gone with its sheet, or with its scope and the sheets
      // and names it refers to at their places now.
      const auto& read = FDocument.Biff5Names();
      const std::size_t at = FBiff5NameIndex++;
      if (at >= read.size() || read[at].Name == nullptr || read[at].Name->GetDeleted()) return true;
      WriteRecord(kRecIdNAME, Biff5NameRecord(read[at], record.Data));
      return true;
    }
    // The workbook's table as read named the sheets of the file read: it follows them now.
    case kRecIdEXTERNCOUNT:
      WriteBiff5Table(FBiff5GlobalTable);
      return true;
    case kRecIdEXTERNSHEET:
    case kRecIdEXTERNNAME:
    case kRecIdXCT:
    case kRecIdCRN:
      return FBiff5GlobalTableWritten;  // written with the table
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
    case kPlaceDrawingGroup:
    case kPlaceSST:
      return true;
    case kPlaceNames:
      // Names of a BIFF4 worksheet file, which has no globals: their BIFF5 records, read.
      for (const TRawName& raw : FDocument.Biff5Names()) {
        if (raw.Data.size() < 14 || raw.Name == nullptr || raw.Name->GetDeleted()) continue;
        WriteRecord(kRecIdNAME, Biff5NameRecord(raw, raw.Data));
      }
      return true;
    default:
      return false;
  }
}

// The fonts, number formats, cell formats and styles of the style sheet in their BIFF5 forms:
// cells keep their formats (a date stays a date).
void TXLSWriteBIFF::WriteFormatsBiff5() {
  WriteFONTs();
  WriteFORMATs();
  WriteXFsBiff5();
  WriteSTYLEs();
}

void TXLSWriteBIFF::PutBiff5Text(std::vector<std::uint8_t>& data, const std::string& text,
                                 const std::string& what) const {
  const std::string bytes = Biff5Text(text, what);
  if (bytes.size() > kMaxBiff5Text)
    throw ESpreadsheetXls("The text of " + what +
                          " is longer than the 255 characters of an Excel 5.0/95 workbook");
  data.push_back(static_cast<std::uint8_t>(bytes.size()));
  data.insert(data.end(), bytes.begin(), bytes.end());
}

namespace {

// BIFF8 line styles beyond the eight of BIFF5 (medium dashed and the dash-dot kinds) as the
// nearest BIFF5 style: medium ones medium, thin ones dashed.
std::uint32_t LineStyle5(unsigned style) {
  if (style <= 7) return style;
  return style == 9 || style == 11 ? 3 : 2;
}

// Rotation to the 2-bit orientation: stacked, 90 degrees up, 90 degrees down.
std::uint8_t Orientation5(int rotation) {
  return rotation == 255 ? 1 : rotation == 90 ? 2 : rotation == 180 ? 3 : 0;
}

}  // namespace

// XF (16 bytes): font, format, type word, alignment, orientation and used attributes, then the
// fill with the bottom line, then the top, left and right lines.
void TXLSWriteBIFF::WriteXFsBiff5() {
  sscore::TXc12XFs& xfs = FManager.GetStyleSheet().XFs();
  for (std::size_t index = 1; index < xfs.Count(); ++index) {
    const sscore::TXc12XF* xf = xfs.GetItems(index);
    if (xf == nullptr) xf = xfs.GetItems(0);
    std::vector<std::uint8_t> data;
    const sscore::TXc12Font* font = xf->GetFont();
    PutWord(data, font != nullptr ? FileFont(static_cast<std::size_t>(font->Index())) : 0);
    const sscore::TXc12NumberFormat* format = xf->GetNumFmt();
    PutWord(data, format != nullptr ? static_cast<std::uint16_t>(format->Index()) : 0);
    const std::uint16_t kept = xf->XlsAttributes();
    PutWord(data, static_cast<std::uint16_t>((kept & ~3u) | (xf->GetProtection() & 3u)));
    const sscore::TXc12CellAlignment& alignment = xf->GetAlignment();
    const std::uint8_t horizontal = alignment.GetHorizAlignment() & 7;
    const std::uint8_t vertical = alignment.GetVertAlignment() & 7;
    const bool wrap = (alignment.GetOptions() & 1) != 0;
    data.push_back(static_cast<std::uint8_t>(horizontal | (wrap ? 0x08 : 0) | vertical << 4));
    std::uint32_t bottom = 0, others = 0;
    std::uint8_t bottomColor = 64;
    bool lines = false;
    if (const sscore::TXc12Border* border = xf->GetBorder()) {
      const auto line = [&](sscore::TXc12BorderLine which, std::uint32_t& style,
                            std::uint8_t& color) {
        const sscore::TXc12BorderPr& part = border->Line(which);
        style = LineStyle5(static_cast<unsigned>(part.Style) & 0x0F);
        color = ColorIndex(part.Color, 64);
        lines = lines || style != 0;
      };
      std::uint32_t top = 0, left = 0, right = 0;
      std::uint8_t topColor = 64, leftColor = 64, rightColor = 64;
      line(sscore::xblBottom, bottom, bottomColor);
      line(sscore::xblTop, top, topColor);
      line(sscore::xblLeft, left, leftColor);
      line(sscore::xblRight, right, rightColor);
      others = top | left << 3 | right << 6 | (topColor & 0x7Fu) << 9 | (leftColor & 0x7Fu) << 16 |
               (rightColor & 0x7Fu) << 23;
    }
    std::uint8_t pattern = 0, foreground = 64, background = 65;
    if (const sscore::TXc12Fill* fill = xf->GetFill()) {
      pattern = static_cast<std::uint8_t>(fill->GetPatternType()) & 0x3F;
      foreground = ColorIndex(fill->GetFgColor(), 64);
      background = ColorIndex(fill->GetBgColor(), 65);
    }
    std::uint8_t used = (kept & 0x0004) != 0 ? 0 : 0x0C;  // a cell format: its font and format
    if (horizontal != 0 || wrap || vertical != 0) used |= 0x10;
    if (lines) used |= 0x20;
    if (foreground != 64 || background != 64) used |= 0x40;
    data.push_back(static_cast<std::uint8_t>(Orientation5(alignment.GetRotation()) | used));
    PutLong(data, static_cast<std::uint32_t>(foreground & 0x7F) |
                      static_cast<std::uint32_t>(background & 0x7F) << 7 |
                      static_cast<std::uint32_t>(pattern) << 16 | bottom << 22 |
                      (bottomColor & 0x7Fu) << 25);
    PutLong(data, others);
    WriteRecord(kRecIdXF, data);
  }
}

std::vector<std::uint8_t> TXLSWriteBIFF::Biff5Formula(const std::uint8_t* tokens,
                                                      std::size_t tokenLength,
                                                      std::size_t arrayLength, int col, int row,
                                                      std::size_t& biff5TokenLength) const {
  const ssruntime::TBiff8TextFn text = [this](const std::u16string& units, std::string& bytes) {
    return platform::Utf8ToCodePage(FCodePage, platform::Utf16ToUtf8(units), bytes);
  };
  // A 3-D reference to sheets of this workbook names the entry of its first sheet in the
  // sheet's own EXTERNSHEET table (WriteBiff5SheetTable) and the sheets by their places.
  const ssruntime::TBiff8SheetsFn sheets = [this](int xti, ssruntime::TBiff5Sheets& named) {
    const TExternalNames& externals = FDocument.ExternNames();
    if (xti < 0 || xti >= externals.XtiCount()) return false;
    const TXti& entry = externals.Xti(xti);
    if (entry.Book < 0 || entry.Book >= externals.BookCount() ||
        externals.Book(entry.Book).Kind != TSupBookKind::Internal)
      return false;
    const int first = PlaceOfReadSheet(entry.FirstSheet);
    const int last = PlaceOfReadSheet(entry.LastSheet);
    if (first == 0xFFFE || last == 0xFFFE) return false;  // the book itself: names
    named.ExternSheet = -1;
    if (first == kSheetGone || last == kSheetGone) return true;  // a reference error
    named.ExternSheet = static_cast<std::int16_t>(-(first + 1));
    named.First = first;
    named.Last = last;
    return true;
  };
  std::vector<std::uint8_t> out;
  bool carried = ssruntime::Biff8TokensToBiff5({tokens, tokenLength}, text, out, sheets);
  biff5TokenLength = out.size();
  carried = carried &&
            ssruntime::Biff8ArrayConstantsToBiff5({tokens + tokenLength, arrayLength}, text, out);
  // Names are written as read, less those gone since: a name token would then count wrong.
  const auto& read = FDocument.Biff5Names();
  const bool namesGone = std::any_of(read.begin(), read.end(), [](const TRawName& raw) {
    return raw.Name == nullptr || raw.Name->GetDeleted();
  });
  for (std::size_t pos = 0; carried && namesGone && pos < biff5TokenLength;) {
    const std::size_t size = ssruntime::Biff5TokenSize(&out[pos], biff5TokenLength - pos);
    carried = size > 0 && ssruntime::PtgToRefClassId(out[pos]) != 0x23;
    pos += size;
  }
  if (!carried)
    throw ESpreadsheetXls("The formula of cell " + CellName(col, row) +
                          " can not be written to an Excel 5.0/95 (BIFF5) workbook");
  return out;
}

// STRING of BIFF5: u16 byte count and the bytes in the workbook's code page.
void TXLSWriteBIFF::WriteSTRINGBiff5(const std::string& text, int col, int row) {
  const std::string bytes = Biff5Text(text, "cell " + CellName(col, row));
  if (bytes.size() > kMaxBiff5Label)
    throw ESpreadsheetXls("The text of cell " + CellName(col, row) + " " + LabelLengthRefusal());
  std::vector<std::uint8_t> data;
  PutWord(data, static_cast<std::uint16_t>(bytes.size()));
  data.insert(data.end(), bytes.begin(), bytes.end());
  WriteRecord(kRecIdSTRING, data);
}

bool TXLSWriteBIFF::WriteBiff5SheetRecord(const TBIFFRecord& record) {
  const sscore::TXc12DataWorksheet& sheet = *FCurrent->Model;
  if (record.Id == kRecIdBOF) FBiff5SheetTableWritten = false;
  switch (record.Id) {
    // The sheet's table as read named the sheets of the file read: it follows them now.
    case kRecIdEXTERNCOUNT:
      WriteBiff5SheetTable();
      return true;
    case kRecIdEXTERNSHEET:
    case kRecIdEXTERNNAME:
    case kRecIdXCT:
    case kRecIdCRN:
      return true;  // written with the table
    case kRecIdBOF:
      if (record.Data.size() >= 8 && record.Word(0) == kBiff5Version) return false;
      // A sheet added to the workbook: the BIFF5 worksheet BOF.
      WriteRecord(kRecIdBOF, {kBiff5Version & 0xFF, kBiff5Version >> 8, kBofWorksheet, 0, 0xBB,
                              0x0D, 0xCC, 0x07});
      return true;
    case kRecIdDIMENSIONS: {
      // A sheet without a table whose formulas may name other sheets gets one before its cells.
      if (!FBiff5SheetTableWritten &&
          (FCurrent->Model->Cells().HasFormulas() ||
           (FCurrent->Sheet != nullptr && !FCurrent->Sheet->KeptFormulas.empty())))
        WriteBiff5SheetTable();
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
    throw ESpreadsheetXls("The text of cell " + CellName(col, row) + " " + LabelLengthRefusal());
  PutWord(data, static_cast<std::uint16_t>(bytes.size()));
  data.insert(data.end(), bytes.begin(), bytes.end());
  WriteRecord(kRecIdLABEL, data);
}

}  // namespace ssxls
