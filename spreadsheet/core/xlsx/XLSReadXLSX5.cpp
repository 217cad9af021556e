#include "spreadsheet/core/xlsx/XLSReadXLSX5.h"
#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"
#include "spreadsheet/core/xlsx/XLSReadFormulas5.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX_p.h"
#include "spreadsheet/core/xlsx/XLSSheetFeatures_p.h"
#include "spreadsheet/core/xlsx/XLSSheetSubParts_p.h"
#include "spreadsheet/core/xlsx/XLSWorkbookParts_p.h"

#include "platform/Utf16.h"
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/cells/XLSMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/ReadBounds.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPUtils.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include "platform/TextCase.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

constexpr double kTwipsPerPoint = 20;
constexpr std::uint16_t kMaxRowHeightTwips = 8190;  // 409.5 points
constexpr std::uint16_t kDefaultRowHeightMark = 0xFFFF;

// Days from 1899-12-30 (serial 0 of the 1900 system) to 1904-01-01 (serial 0 of the other).
constexpr double k1904Offset = 1462;
// The most shared-string entries a read makes room for ahead of the first one.
constexpr std::int32_t kMaxReservedStrings = 4 * 1024 * 1024;
// A direct read keeps this many bytes of shared strings in memory; the others wait in a
// temporary file, read back as the cells ask for them.
constexpr std::size_t kDirectReadStrings = std::size_t{16} << 20;

bool ParseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A number as the file writes it ('.' as the point, exponent allowed); false when it is not one.
bool ParseDouble(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value);
}

// Fixed-width digits of an ISO date or time at text[at..at+count).
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "HH:MM[:SS[.fff]]" from at to the end (a trailing "Z" allowed) as a fraction of a day.
bool ParseIsoTime(std::string_view text, std::size_t at, double& fraction) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  int hour = 0, minute = 0, second = 0;
  if (!Digits(text, at, 2, hour) || at + 2 >= text.size() || text[at + 2] != ':' ||
      !Digits(text, at + 3, 2, minute))
    return false;
  at += 5;
  double part = 0;
  if (at < text.size()) {
    if (text[at] != ':' || !Digits(text, at + 1, 2, second)) return false;
    at += 3;
    if (at < text.size()) {
      if (text[at] != '.' || at + 1 == text.size()) return false;
      double scale = 0.1;
      for (std::size_t i = at + 1; i < text.size(); ++i, scale /= 10) {
        if (text[i] < '0' || text[i] > '9') return false;
        part += (text[i] - '0') * scale;
      }
    }
  }
  if (hour > 24 || minute > 59 || second > 59) return false;
  fraction = ((hour * 60 + minute) * 60 + second + part) / 86400.0;
  return true;
}

}  // namespace

bool IsoDateToSerial(std::string_view text, bool date1904, double& serial) {
  double days = 0;
  std::size_t timeAt = 0;
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    int year = 0, month = 0, day = 0;
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day))
      return false;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return false;
    constexpr std::chrono::sys_days kEpoch =
        std::chrono::year(1899) / std::chrono::December / std::chrono::day(30);
    days = static_cast<double>((std::chrono::sys_days(date) - kEpoch).count());
    // The 1900 system counts the 29 February 1900 that never was: dates before March 1900 are
    // one lower than the day count.
    if (days < 61) days -= 1;
    if (date1904) days -= k1904Offset;
    if (text.size() == 10) {
      serial = days;
      return true;
    }
    if (text[10] != 'T') return false;
    timeAt = 11;
  }
  double fraction = 0;
  if (!ParseIsoTime(text, timeAt, fraction)) return false;
  serial = days + fraction;
  return true;
}

TXLSReadXLSX::TXLSReadXLSX(TXc12Manager& manager)
    : FManager(manager), FFormulas(std::make_unique<TXLSReadFormulas>(manager)) {}

TXLSReadXLSX::~TXLSReadXLSX() = default;

void TXLSReadXLSX::Skip(const std::string& what) {
  if (ssruntime::TXLSErrorManager* errors = FManager.GetErrors(); errors != nullptr)
    errors->Warning("Invalid item skipped: " + what, kWarningInvalidItem);
}

void TXLSReadXLSX::NoteNotWritable(const std::string& what) {
  // Each kind once.
  const std::string quoted = "\"" + what + "\"";
  if (FNotWritable.find(quoted) != std::string::npos) return;
  if (!FNotWritable.empty()) FNotWritable += ", ";
  FNotWritable += quoted;
}

void TXLSReadXLSX::OnXmlError(const std::string& part, const std::string& message, bool noted) {
  if (ssruntime::TXLSErrorManager* errors = FManager.GetErrors(); errors != nullptr)
    errors->Warning("XML read error: \"" + message + "\"", kWarningXmlRead);
  if (!noted) return;
  // "Row N: Unknown Element "NAME"": the element's name; attributes are not content.
  const std::string marker = "Unknown Element \"";
  const std::size_t at = message.find(marker);
  if (at == std::string::npos) return;
  const std::size_t start = at + marker.size();
  const std::string name = message.substr(start, message.find('"', start) - start);
  NoteNotWritable(part.empty() ? name : part + ": element '" + name + "'");
}

void TXLSReadXLSX::LoadFromStream(ssruntime::TStream& stream) {
  FCellsRead = 0;
  FRowsRead = 0;
  FFileStrings = 0;
  TXc12FileData& data = FManager.GetFileData();
  data.BeginRead(stream);
  FManager.BeginRead();
  ReadStyles();
  ReadSST();
  ReadConnectionsPart(FManager);
  ReadWorkbook();
  ReadSheets();
  const TXc12DataWorkbook& workbook = FManager.GetWorkbook();
  for (const TXc12KeptXml* kept : {&workbook.ExtLst, &workbook.KeptHead, &workbook.KeptTail})
    NameKeptRelationships(data, "", *kept);
  data.SaveUnreadParts();
  for (const std::string& kind : data.KeptWithLostLinks()) NoteNotWritable(kind);
  TXc12DataWorksheets& sheets = FManager.GetSheets();
  for (int index = 0; index < sheets.Count(); ++index) {
    TXc12DataWorksheet& sheet = sheets.GetItems(index);
    sheet.SavedParts = data.ShareSheetParts(index);
    if (!sheet.KeptPart) continue;
    std::unique_ptr<TXLSSavedFileData> part = data.GetWorkbookParts().Take(sheet.RelId);
    if (!part) throw ESpreadsheetCore("Can not find worksheet in OPC");
    sheet.KeptPart = std::move(part);
  }
  KeepWorkbookLinks();
  FManager.AfterRead();
}

namespace {

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

}  // namespace

// Content of the workbook part kept as read may name relationships of the workbook (a later
// edition's extension pointing at a part of its own): the write renumbers those, and gives such
// content the new ids as long as each leads to a part kept whole. Content naming another part
// (one read and written anew), or declaring the relationships' namespace under another prefix,
// can not be written back.
void TXLSReadXLSX::KeepWorkbookLinks() {
  TXc12DataWorkbook& workbook = FManager.GetWorkbook();
  const std::pair<TXc12KeptXml*, std::string> kept[] = {
      {&workbook.ExtLst, "extLst"},
      {&workbook.KeptHead, FWorkbookKeptNames.empty() ? std::string() : FWorkbookKeptNames[0]},
      {&workbook.KeptTail, FWorkbookKeptNames.size() < 2 ? std::string() : FWorkbookKeptNames[1]}};
  constexpr std::string_view kNamespace =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string declared = "xmlns:r=\"" + std::string(kNamespace) + "\"";
  for (const auto& [content, name] : kept) {
    if (content->Empty()) continue;
    const std::string element = "xl/workbook.xml: " + name;
    // Ids are found by the prefix r: the namespace under any other is refused.
    bool keep = Occurrences(content->Xml(), kNamespace) == Occurrences(content->Xml(), declared);
    if (!keep) NoteNotWritable(element);
    for (const std::string& id : KeptRelationshipIds(*content)) {
      // A relationship to a part the package lacks is kept as one when content names it.
      if (FManager.GetFileData().GetWorkbookParts().FindByRelId(id) != nullptr) continue;
      NoteNotWritable(element + " (relationship " + id + ")");
      keep = false;
    }
    if (!keep) content->Clear();
  }
}

// --- Styles -----------------------------------------------------------------------------------

void TXLSReadXLSX::ReadStyles() {
  std::unique_ptr<ssruntime::TStream> stream = FManager.GetFileData().GetContainer().ReadStyles();
  if (stream == nullptr) return;
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(
      [this, part = ssruntime::StreamPartName(*stream)](ssruntime::TXpgPErrors& errors) {
        OnXmlError(part, errors.LastMessage(), true);
      });
  doc.LoadFromStream(*stream);
  ReadStyleSheet(doc.GetStyleSheet(), FManager.GetStyleSheet(),
                 [this](const std::string& what) { Skip(what); });
  // Kept as read unless it refers to differential formats by index: the write renumbers them.
  FManager.GetStyleSheet().Declarations = KeepDeclarations(doc.Root().Namespaces());
  FManager.GetStyleSheet().FontsForeign = doc.GetStyleSheet().Fonts().Foreign().Items();
  TXc12KeptXml& kept = FManager.GetStyleSheet().ExtLst;
  KeepElement(doc.GetStyleSheet().ExtLst(), "CT_ExtensionList", kept);
  if (kept.Xml().find("dxfId=") != std::string::npos) {
    kept.Clear();
    NoteNotWritable("xl/styles.xml: extLst");
  }
}

bool TXLSReadXLSX::ValidXF(std::int32_t xf) const {
  return xf >= 0 && static_cast<std::size_t>(xf) < FManager.GetStyleSheet().XFs().Count() &&
         FManager.GetStyleSheet().XFs().GetItems(static_cast<std::size_t>(xf)) != nullptr;
}

int TXLSReadXLSX::CheckedXF(std::int32_t xf, std::string_view where) {
  if (ValidXF(xf)) return xf;
  Skip("style " + std::to_string(xf) + " of " + std::string(where));
  return 0;
}

// --- Shared strings ---------------------------------------------------------------------------

namespace {

bool HasPhonetics(const xlsx::TCT_Rst& item) {
  return item.RPh().Count() > 0 || item.PhoneticPr().Available();
}

// The text and font runs of rich text (a shared string, a cell's inline string): a first run
// without properties starts the text and opens no font run, every other run opens one at its
// position (in UTF-16 units) with its font, none when it has no properties.
void ReadRichText(const xlsx::TCT_Rst& item, TXc12DataStyleSheet& styles, std::string& text,
                  TXc12DynFontRunArray& runs) {
  if (item.R().Count() == 0) text = item.T();
  for (int index = 0; index < item.R().Count(); ++index) {
    const xlsx::TCT_RElt& run = item.R().GetItems(index);
    if (index > 0 || run.RPr().Available()) {
      TXc12FontRun& added = runs.emplace_back();
      added.FirstChar = static_cast<std::uint32_t>(platform::Utf16Length(text));
      if (run.RPr().Available()) {
        TXc12Font font(nullptr);
        ReadRunFont(run.RPr(), font);
        added.Font = &styles.XFEditor().UseFont(font);
      }
    }
    text += run.T();
  }
}

// Phonetic runs and properties, which the table does not model, keep the whole element as read
// beside the entry.
void KeepPhonetics(const xlsx::TCT_Rst& item, TXc12DataSST& table, int index) {
  if (!HasPhonetics(item)) return;
  TXc12KeptXml kept;
  KeepElement(item, "CT_Rst", kept);
  table.SetKept(index, std::move(kept));
}

}  // namespace

void TXLSReadXLSX::ReadSST() {
  std::unique_ptr<ssruntime::TStream> stream =
      FManager.GetFileData().GetContainer().ReadSharedStrings();
  if (stream == nullptr) return;
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(
      [this, part = ssruntime::StreamPartName(*stream)](ssruntime::TXpgPErrors& errors) {
        OnXmlError(part, errors.LastMessage(), true);
      });
  TXc12DataSST& table = FManager.GetSST();
  TXc12DataStyleSheet& styles = FManager.GetStyleSheet();
  // Every si keeps its place, so that the cells' indexes match; the text stays as the file
  // has it, escapes included. With runs the entry is formatted: a first run without properties
  // starts the text and opens no font run, every other run opens one at its position (in UTF-16
  // units) with its font, none when it has no properties.
  // The table is sized once from the count the file gives (bounded: the count may be wrong),
  // and held whole: bounds on its strings and their text keep a damaged or hostile part from
  // taking all memory.
  if (FManager.DirectRead) table.SpillPast(kDirectReadStrings);
  const std::string part = ssruntime::StreamPartName(*stream);
  std::uint64_t textBytes = 0;
  bool reserved = false;
  const auto append = [&](std::string_view text, const TXc12DynFontRunArray& runs) {
    if (!reserved) {
      reserved = true;
      table.Reserve(
          static_cast<std::size_t>(std::clamp(doc.GetSst().UniqueCount(), 0, kMaxReservedStrings)));
    }
    textBytes += text.size();
    if (table.Count() >= ssruntime::kMaxSharedStrings)
      throw ssruntime::ReadBoundError(
          part, std::to_string(ssruntime::kMaxSharedStrings) + " shared strings");
    if (textBytes > ssruntime::kMaxSharedStringBytes)
      throw ssruntime::ReadBoundError(part, "1 GiB of shared-string text");
    if (runs.empty())
      table.AppendString(text);
    else
      table.AddRichString(text, runs);
  };
  doc.GetSst().SetOnReadItem([&append, &styles, &table](xlsx::TCT_Rst& item) {
    if (item.R().Count() == 0 && !HasPhonetics(item)) {
      append(item.T(), {});
      return;
    }
    std::string text;
    TXc12DynFontRunArray runs;
    ReadRichText(item, styles, text, runs);
    append(text, runs);
    KeepPhonetics(item, table, table.Count() - 1);
  });
  doc.LoadFromStream(*stream);
  FFileStrings = table.Count();
  // The part's extension list comes back after the strings; other elements the classes do not
  // know would be lost.
  KeepElement(doc.GetSst().ExtLst(), "CT_ExtensionList", table.ExtLst);
  table.Declarations = KeepDeclarations(doc.Root().Namespaces());
}

// --- Workbook ---------------------------------------------------------------------------------

void TXLSReadXLSX::ReadWorkbook() {
  std::unique_ptr<ssruntime::TStream> stream = FManager.GetFileData().GetContainer().ReadWorkbook();
  if (stream == nullptr) return;
  xlsx::TXPGDocXLSX doc;
  // The errors of the workbook part and of its external-link parts name their part.
  const auto onXmlError = [this](const std::string& part, const std::string& message) {
    OnXmlError(part, message, !IsForeignElementError(message));
  };
  const auto skip = [this](const std::string& what) { Skip(what); };
  doc.Errors().SetOnError(
      [this, part = ssruntime::StreamPartName(*stream)](ssruntime::TXpgPErrors& errors) {
        OnXmlError(part, errors.LastMessage(), !IsForeignElementError(errors.LastMessage()));
      });
  BindDefinedNames(doc.GetWorkbook(), FManager, skip);
  doc.LoadFromStream(*stream);
  UnbindDefinedNames(doc.GetWorkbook());
  const xlsx::TCT_Workbook& root = doc.GetWorkbook();
  ReadWorkbookParts(root, FManager, onXmlError, skip,
                    [this](const std::string& what) { NoteNotWritable(what); });
  // The extension list and elements of other namespaces among the children are kept as read;
  // the relationships they name are checked once the package is read (KeepWorkbookLinks).
  FManager.GetWorkbook().Declarations = KeepDeclarations(doc.Root().Namespaces());
  KeepElement(root.ExtLst(), "CT_ExtensionList", FManager.GetWorkbook().ExtLst);
  KeepHeld(root.KeptHead(), FManager.GetWorkbook().KeptHead);
  KeepHeld(root.KeptTail(), FManager.GetWorkbook().KeptTail);
  FWorkbookKeptNames.clear();
  for (const xlsx::TCT_Extension* holder : {root.KeptHead(), root.KeptTail()})
    FWorkbookKeptNames.push_back(holder != nullptr && holder->Kept().Count() > 0
                                     ? "element '" + holder->Kept().GetItems(0).Name() + "'"
                                     : std::string());
  FDate1904 = FManager.GetWorkbook().WorkbookPr.Date1904;
  const xlsx::TCT_SheetXpgList& sheets = root.Sheets().Sheet();
  for (int index = 0; index < sheets.Count(); ++index) {
    const xlsx::TCT_Sheet& sheet = sheets.GetItems(index);
    TXc12DataWorksheet& target = FManager.GetSheets().Add(sheet.SheetId() - 1);
    target.Name = sheet.Name();
    target.SheetId = sheet.SheetId();
    target.State = sheet.State();
    target.RelId = sheet.Id();
    target.FromFile = true;
  }
  // Sheet names are unique ignoring case; a workbook that repeats one is damaged, and reading
  // it on would append to the first of them and write both back.
  for (int index = 1; index < sheets.Count(); ++index) {
    const std::string& name = sheets.GetItems(index).Name();
    for (int earlier = 0; earlier < index; ++earlier) {
      const std::string& first = sheets.GetItems(earlier).Name();
      if (!platform::SameTextIgnoringCase(first, name)) continue;
      throw ESpreadsheetCore("Two sheets are named \"" + first + "\"" +
                             (first == name ? "" : " and \"" + name + "\"") +
                             " in the workbook (a damaged file)");
    }
  }
}

// --- Worksheets -------------------------------------------------------------------------------

void TXLSReadXLSX::ReadSheets() {
  TXc12DataWorksheets& sheets = FManager.GetSheets();
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  for (int index = 0; index < sheets.Count(); ++index) {
    TXc12DataWorksheet& sheet = sheets.GetItems(index);
    FManager.GetFileData().AddSheetId(sheet.RelId);
    // A sheet the workbook lists without its part reads as an empty sheet, as other readers
    // take it, and is written back as it was listed.
    if (!container.HasSheetPart(sheet.RelId)) {
      sheet.WithoutPart = true;
      continue;
    }
    // Dialog and macro sheets stay unread: kept whole once the package is read.
    if (container.IsKeptSheet(sheet.RelId)) {
      sheet.KeptPart = std::make_shared<TXLSSavedFileData>();
      continue;
    }
    if (container.IsChartsheet(sheet.RelId)) {
      sheet.ChartSheet = true;
      ReadChartsheet(FManager, sheet, SubPartEvents());
      continue;
    }
    ReadWorksheet(sheet);
  }
}

void TXLSReadXLSX::ReadWorksheet(TXc12DataWorksheet& sheet) {
  ssruntime::TOPC_XLSX& container = FManager.GetFileData().GetContainer();
  std::unique_ptr<ssruntime::TStream> stream = container.OpenWorksheet(sheet.RelId);
  FSheet = &sheet;
  FRowForeignSets.clear();
  FLastRowForeign = 0;
  FSheetPart = stream != nullptr ? ssruntime::StreamPartName(*stream) : std::string();
  FFormulas->BeginSheet(sheet.Index());
  FRow = FCol = FLastRow = FLastCol = FFirstRow = FFirstCol = -1;
  FRowOpen = false;
  FRowValid = true;
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError([this](ssruntime::TXpgPErrors& errors) {
    OnXmlError(FSheetPart, errors.LastMessage(), true);
  });
  xlsx::TCT_Worksheet& root = doc.GetWorksheet();
  const TSheetFeatureReader features{sheet, container,
                                     [this](const std::string& what) { Skip(what); },
                                     [this](const std::string& what) {
                                       NoteNotWritable(FSheetPart + ": element '" + what + "'");
                                     }};
  root.Hyperlinks().SetOnReadItem(
      [&features](xlsx::TCT_Hyperlink& link) { ReadHyperlink(link, features); });
  if (FManager.DirectRead) {
    // Cells go to the read-cell event; columns and row attributes are not kept.
    TXLSEventCell& event = FManager.GetEventCell();
    event.Reset();
    event.SheetIndex = sheet.Index();
    event.SheetName = sheet.Name;
    root.SheetData().SetOnReadItem([this](xlsx::TCT_Row& row) { ReadRowDirect(row); });
    root.SheetData().Item().SetOnReadItem([this](xlsx::TCT_Cell& cell) { ReadCellDirect(cell); });
  } else {
    doc.SetOnReadCol([this](xlsx::TCT_Col& col) { ReadCol(col); });
    root.SheetData().SetOnReadItem([this](xlsx::TCT_Row& row) { ReadRow(row); });
    root.SheetData().Item().SetOnReadItem([this](xlsx::TCT_Cell& cell) { ReadCell(cell); });
  }
  FRowItem = &root.SheetData().Item();
  root.MergeCells().SetOnReadItem([this](xlsx::TCT_MergeCell& item) { ReadMergeCell(item); });
  const TSubPartEvents events = SubPartEvents();
  try {
    if (stream != nullptr) doc.LoadFromStream(*stream);
    ReadSheetFeatures(root, features);
    if (root.Drawing().Available()) ReadDrawing(sheet, root.Drawing().Id());
    ReadWorksheetSubParts(FManager, sheet, root, events);
  } catch (...) {
    FSheet = nullptr;
    FRowItem = nullptr;
    container.CloseSheet();
    throw;
  }
  KeepElement(root.ExtLst(), "CT_ExtensionList", sheet.ExtLst);
  KeepElement(root.LegacyDrawingHF(), "CT_LegacyDrawing", sheet.LegacyDrawingHF);
  KeepElement(root.Picture(), "CT_SheetBackgroundPicture", sheet.Picture);
  for (const TXc12KeptXml* kept : {&sheet.ExtLst, &sheet.LegacyDrawingHF, &sheet.Picture})
    NameKeptRelationships(FManager.GetFileData(), sheet.RelId, *kept);
  sheet.Declarations = KeepDeclarations(doc.Root().Namespaces());
  // The used area the cells and rows gave; the file's own dimension may be missing or stale.
  ssruntime::TXLSCellArea used;
  used.Col1 = used.Row1 = used.Col2 = used.Row2 = -1;
  if (FFirstRow >= 0) {
    used.Row1 = FFirstRow;
    used.Row2 = FLastRow;
    used.Col1 = FFirstCol >= 0 ? FFirstCol : 0;
    used.Col2 = FLastCol >= 0 ? FLastCol : 0;
  }
  sheet.SetDimension(used);
  FSheet = nullptr;
  FRowItem = nullptr;
  container.CloseSheet();
  ReadSheetComments(FManager, sheet, events);
  // Last: whether the parts its content names are kept is known once the sheet's readers ran.
  KeepForeign(root, sheet);
}

// Elements of other namespaces among the sheet's children and among its embedded objects and
// controls, kept in their place; they can be written back only where the parts they name stay
// under the sheet with their ids.
void TXLSReadXLSX::KeepForeign(const xlsx::TCT_Worksheet& root, TXc12DataWorksheet& sheet) {
  const auto keep = [&](const xlsx::TCT_Extension* holder, TXc12KeptXml& kept, bool outOfPlace) {
    KeepHeld(holder, kept);
    if (kept.Empty()) return;
    const std::string element =
        FSheetPart + ": element '" + holder->Kept().GetItems(0).Name() + "'";
    if (outOfPlace) NoteNotWritable(element);
    NameKeptRelationships(FManager.GetFileData(), sheet.RelId, kept);
    for (const std::string& id : KeptRelationshipIds(kept))
      if (!FManager.GetFileData().KeepsSheetRelationship(sheet.RelId, id))
        NoteNotWritable(element + " (relationship " + id + ")");
  };
  for (int place = 0; place < static_cast<int>(sheet.Foreign.size()); ++place)
    keep(root.Kept(place), sheet.Foreign[static_cast<std::size_t>(place)],
         place == xlsx::TCT_Worksheet::kKeptBeforeOle && root.KeptOutOfPlace());
  keep(root.OleObjects().Kept(), sheet.OleObjectsForeign, root.OleObjects().KeptOutOfPlace());
  keep(root.Controls().Kept(), sheet.ControlsForeign, root.Controls().KeptOutOfPlace());
}

TSubPartEvents TXLSReadXLSX::SubPartEvents() {
  return {[this](const std::string& what) { NoteNotWritable(what); },
          [this](const std::string& what) { Skip(what); },
          [this](const std::string& part, const std::string& message) {
            OnXmlError(part, message, true);
          }};
}

void TXLSReadXLSX::BeginRow(const xlsx::TCT_Row& row) {
  if (FRowOpen) return;
  FRowOpen = true;
  FCol = -1;
  const int next = row.FR > 0 ? row.FR - 1 : FRow + 1;
  FRowValid = next <= kMaxReadRow;
  if (!FRowValid) {
    Skip("row " + std::to_string(static_cast<long long>(next) + 1));
    return;
  }
  FRow = next;
}

void TXLSReadXLSX::ReadRow(xlsx::TCT_Row& row) {
  BeginRow(row);
  FRowOpen = false;
  if (!FRowValid) return;
  ++FRowsRead;
  if (!row.FForeign.Empty()) KeepRowForeign(row.FForeign.Items());
  const bool custom = row.FCustomFormat || row.FHt > 0 || row.FHidden || row.FOutlineLevel > 0 ||
                      row.FCollapsed || row.FThickTop || row.FThickBot;
  if (!custom) return;
  TXLSMMURowAttrs attrs;
  const int xf = row.FCustomFormat ? CheckedXF(row.FS, "a row") : 0;
  attrs.XF = static_cast<std::uint16_t>(xf);
  // A row without ht keeps the sheet's default height.
  attrs.Height = row.FHt > 0 ? static_cast<std::uint16_t>(std::min<double>(
                                   std::lround(row.FHt * kTwipsPerPoint), kMaxRowHeightTwips))
                             : kDefaultRowHeightMark;
  attrs.OutlineLevel = static_cast<std::uint8_t>(std::clamp(row.FOutlineLevel, 0, 7));
  attrs.Options =
      static_cast<std::uint8_t>(row.FHidden | row.FCustomHeight << 1 | row.FCollapsed << 2 |
                                row.FThickTop << 3 | row.FThickBot << 4 | row.FPh << 5);
  // Row formats alone do not make the sheet's used area: a sheet whose empty rows run to its
  // last row is not full (an append goes on after its last cell).
  attrs.Write(FSheet->Cells().InitRowAttrs(FRow, xf));
}

// Most files give every row the same set, so the set of the row before is tried first.
void TXLSReadXLSX::KeepRowForeign(const TXc12ForeignAttributes& items) {
  std::vector<TXc12ForeignAttributes>& sets = FSheet->RowForeignSets;
  if (FLastRowForeign == 0 || sets[FLastRowForeign - 1] != items) {
    const auto found = FRowForeignSets.find(items);
    if (found != FRowForeignSets.end()) {
      FLastRowForeign = found->second;
    } else {
      sets.push_back(items);
      FLastRowForeign = static_cast<std::uint32_t>(sets.size());
      FRowForeignSets.emplace(items, FLastRowForeign);
    }
  }
  std::vector<std::uint32_t>& rows = FSheet->RowForeign;
  if (rows.size() <= static_cast<std::size_t>(FRow))
    rows.resize(static_cast<std::size_t>(FRow) + 1);
  rows[static_cast<std::size_t>(FRow)] = FLastRowForeign;
}

bool TXLSReadXLSX::CellPosition(const xlsx::TCT_Cell& cell, int& col, int& row) {
  col = FCol + 1;
  row = FRow;
  if (!cell.FR.empty()) {
    int refCol = 0, refRow = 0;
    if (!ssruntime::RefStrToColRow(cell.FR, refCol, refRow) || refRow < 0 || refCol < 0 ||
        refRow > kMaxReadRow || refCol > kMaxReadCol) {
      Skip("cell \"" + cell.FR + "\"");
      return false;
    }
    col = refCol;
    row = refRow;
  } else if (col > kMaxReadCol) {
    Skip("cell after column XFD in row " + std::to_string(row + 1));
    return false;
  }
  return true;
}

void TXLSReadXLSX::ReadRowDirect(xlsx::TCT_Row& row) {
  BeginRow(row);
  FRowOpen = false;
  if (FRowValid) ++FRowsRead;
}

void TXLSReadXLSX::ReadCellDirect(xlsx::TCT_Cell& cell) {
  BeginRow(*FRowItem);
  if (!FRowValid) return;
  int col = 0, row = 0;
  if (!CellPosition(cell, col, row)) return;
  FCol = col;
  TXLSEventCell& event = FManager.GetEventCell();
  event.ClearValue();
  event.SetCol(col);
  event.SetRow(row);
  const std::string& value = cell.FV;
  const auto where = [col, row] { return ssruntime::ColRowToRefStr(col, row); };
  const bool hasF = cell.F().Available();
  xlsx::TCT_CellFormula& f = cell.F();
  if (hasF && f.FT == xlsx::kST_CellFormulaType_shared) {
    if (!f.FText.empty()) {
      FFormulas->AddMaster(f.Si(), col, row, f.FText, f.FRef);
      event.SetFormula(f.FText);
    } else if (std::optional<std::string> member = FFormulas->MemberText(f.Si(), col, row)) {
      event.SetFormula(std::move(*member));
    }
  } else if (hasF && (f.FT == xlsx::kST_CellFormulaType_array ||
                      f.FT == xlsx::kST_CellFormulaType_dataTable)) {
    TXLSFormulaArea area{.Area = {},
                         .Col = col,
                         .Row = row,
                         .DataTable = f.FT == xlsx::kST_CellFormulaType_dataTable};
    if (ssruntime::AreaStrToArea(f.FRef, area.Area)) FFormulas->AddArea(area);
    if (!f.FText.empty()) event.SetFormula(f.FText);
  } else if (hasF && !f.FText.empty()) {
    event.SetFormula(f.FText);
  } else if (!hasF && FFormulas->AreaOf(col, row) != nullptr) {
    return;  // a cell of an array formula's or data table's area
  }
  double number = 0;
  switch (cell.FT) {
    case xlsx::kST_CellType_s: {
      int index = -1;
      if (value.empty()) break;
      if (!ParseInt(value, index) || index < 0 || index >= FFileStrings ||
          FManager.GetSST().GetItems(index) == nullptr) {
        Skip("shared string \"" + value + "\" of cell " + where());
        return;
      }
      event.SetAsString(FManager.GetSST().GetDisplayText(index));
      break;
    }
    case xlsx::kST_CellType_inlineStr:
    case xlsx::kST_CellType_str: {
      if (!cell.HasV() && !cell.Is().Available()) break;
      std::string text = cell.Is().Available() ? cell.Is().T() : value;
      if (cell.Is().Available())
        for (int index = 0; index < cell.Is().R().Count(); ++index)
          text += cell.Is().R().GetItems(index).T();
      event.SetAsString(std::move(text));
      break;
    }
    case xlsx::kST_CellType_b:
      if (!value.empty()) event.SetAsBoolean(value == "1" || value == "true");
      break;
    case xlsx::kST_CellType_e: {
      if (value.empty()) break;
      const ssruntime::TXc12CellError error = ssruntime::TextToCellError(value);
      if (error == ssruntime::errUnknown) {
        Skip("error value \"" + value + "\" of cell " + where());
        return;
      }
      event.SetAsError(error);
      break;
    }
    case xlsx::kST_CellType_d:
      if (value.empty()) break;
      if (!IsoDateToSerial(value, FDate1904, number)) {
        Skip("date \"" + value + "\" of cell " + where());
        return;
      }
      event.SetAsFloat(number);
      break;
    default:
      if (value.empty()) break;
      if (!ParseDouble(value, number)) number = 0;
      event.SetAsFloat(number);
      break;
  }
  // A cell without a value (only a format) is no cell to hand over, unless it holds a formula.
  if (event.GetCellType() == xctNone && !event.IsFormula()) return;
  ++FCellsRead;
  FManager.DoReadCell();
}

void TXLSReadXLSX::ReadCell(xlsx::TCT_Cell& cell) {
  BeginRow(*FRowItem);
  if (!FRowValid) return;
  int col = 0, row = 0;
  if (!CellPosition(cell, col, row)) return;
  FCol = col;
  // The cell's name only when a warning needs it: no text is built per cell.
  const auto where = [col, row] { return ssruntime::ColRowToRefStr(col, row); };
  const int xf = ValidXF(cell.FS) ? cell.FS : CheckedXF(cell.FS, "cell " + where());
  TXLSCellMMU& cells = FSheet->Cells();
  const std::string& value = cell.FV;
  const bool hasValue = !value.empty();
  double number = 0;
  // Otherwise stored as a formula, an array formula or data table, or a cell of one's area.
  if (!ReadFormulaCell(cell, col, row, xf)) {
    switch (cell.FT) {
      case xlsx::kST_CellType_s: {
        if (!hasValue) {
          cells.SetBlank(col, row, xf);
          break;
        }
        int index = -1;
        // Only the file's own strings: inline strings stored meanwhile come after them. A cell
        // whose string is missing is a damaged file: leaving the cell out would make the sheet
        // look emptier than it is, and an append would write over its rows.
        if (!ParseInt(value, index) || index < 0 || index >= FFileStrings ||
            FManager.GetSST().GetItems(index) == nullptr) {
          throw ESpreadsheetCore("Sheet \"" + FSheet->Name + "\", cell " + where() +
                                 ": shared string " + value + " does not exist (the file holds " +
                                 std::to_string(FFileStrings) + "; a damaged file)");
        }
        cells.StoreStringIndex(col, row, index, xf);
        break;
      }
      case xlsx::kST_CellType_inlineStr:
      case xlsx::kST_CellType_str: {
        if (cell.Is().Available() && (cell.Is().R().Count() > 0 || HasPhonetics(cell.Is()))) {
          StoreRichInlineString(cell.Is(), col, row, xf);
          break;
        }
        const std::string& text = cell.Is().Available() ? cell.Is().T() : value;
        // The text as the file stores it, escapes and all, as its shared strings are kept. An
        // empty v is an empty text; a cell without v or is holds no value.
        if (text.empty() && !cell.HasV() && !cell.Is().Available())
          cells.SetBlank(col, row, xf);
        else
          cells.StoreStringIndex(col, row, FManager.GetSST().AddStoredString(text), xf);
        break;
      }
      case xlsx::kST_CellType_b:
        if (!hasValue) {
          cells.SetBlank(col, row, xf);
          break;
        }
        cells.SetBoolean(col, row, value == "1" || value == "true", xf);
        break;
      case xlsx::kST_CellType_e: {
        const int error = ssruntime::TextToCellError(value);
        if (error == 0) {
          Skip("error value \"" + value + "\" of cell " + where());
          return;
        }
        cells.SetError(col, row, error, xf);
        break;
      }
      case xlsx::kST_CellType_d:
        if (!hasValue) {
          cells.SetBlank(col, row, xf);
          break;
        }
        if (!IsoDateToSerial(value, FDate1904, number)) {
          Skip("date \"" + value + "\" of cell " + where());
          return;
        }
        cells.StoreFloat(col, row, number, xf);
        break;
      default:
        if (!hasValue) {
          cells.SetBlank(col, row, xf);
          break;
        }
        if (!ParseDouble(value, number)) number = 0;
        cells.StoreFloat(col, row, number, xf);
        break;
    }
  }
  if (cell.FCm != 0 || cell.FVm != 0 || cell.FPh)
    FSheet->CellLinks[{row, col}] = {.Cm = cell.FCm, .Vm = cell.FVm, .Ph = cell.FPh};
  // The cells are held whole: past the bound the read stops rather than exhaust memory.
  if (++FCellsRead > ssruntime::kMaxWorkbookCells)
    throw ssruntime::ReadBoundError(
        FSheetPart, std::to_string(ssruntime::kMaxWorkbookCells) + " cells in the workbook");
  if (FFirstRow < 0 || row < FFirstRow) FFirstRow = row;
  if (FFirstCol < 0 || col < FFirstCol) FFirstCol = col;
  FLastRow = std::max(FLastRow, row);
  FLastCol = std::max(FLastCol, col);
}

// An inline string with formatting or phonetic runs becomes an entry of its own in the
// shared-string table, as the shared strings of the file are read: written back, it is one of
// them.
void TXLSReadXLSX::StoreRichInlineString(const xlsx::TCT_Rst& item, int col, int row, int xf) {
  TXc12DataSST& table = FManager.GetSST();
  std::string text;
  TXc12DynFontRunArray runs;
  ReadRichText(item, FManager.GetStyleSheet(), text, runs);
  if (table.Count() >= ssruntime::kMaxSharedStrings)
    throw ssruntime::ReadBoundError(
        FSheetPart, std::to_string(ssruntime::kMaxSharedStrings) + " shared strings");
  const int index = runs.empty() ? table.AppendString(text) : table.AddRichString(text, runs);
  KeepPhonetics(item, table, index);
  FSheet->Cells().StoreStringIndex(col, row, index, xf);
}

void TXLSReadXLSX::SetFormulaResult(TXLSFormulaHelper& formula, xlsx::TCT_Cell& cell) {
  const std::string& value = cell.FV;
  double number = 0;
  // Without v a formula has no cached result; an empty string result has t="str".
  if (value.empty() && cell.FT != xlsx::kST_CellType_str && cell.FT != xlsx::kST_CellType_s &&
      cell.FT != xlsx::kST_CellType_inlineStr) {
    formula.SetNoResult();
    return;
  }
  switch (cell.FT) {
    case xlsx::kST_CellType_b:
      formula.SetBoolResult(value == "1" || value == "true");
      break;
    case xlsx::kST_CellType_e:
      if (const int error = ssruntime::TextToCellError(value); error != 0)
        formula.SetErrorResult(error);
      else
        formula.SetNumResult(0);
      break;
    case xlsx::kST_CellType_s: {
      // Some writers give a formula's text result as a shared string: its text, not its index
      // (a cell of an array formula's range showed "1" for "Bob").
      int index = -1;
      if (ParseInt(value, index) && index >= 0 && index < FFileStrings &&
          FManager.GetSST().GetItems(index) != nullptr)
        formula.SetStrResult(std::string(FManager.GetSST().GetItemText(index)));
      else
        formula.SetStrResult(value);
      break;
    }
    case xlsx::kST_CellType_inlineStr:
      formula.SetStrResult(value.empty() && cell.Is().Available() ? cell.Is().T() : value);
      break;
    case xlsx::kST_CellType_str:
      formula.SetStrResult(value);
      break;
    case xlsx::kST_CellType_d:
      formula.SetNumResult(IsoDateToSerial(value, FDate1904, number) ? number : 0);
      break;
    default:
      formula.SetNumResult(ParseDouble(value, number) ? number : 0);
      break;
  }
}

// A cell with a formula of its own (a normal one, a shared formula's master or member, the
// first cell of an array formula or data table) or a cell inside an array formula's or data
// table's area. Shared formulas are stored as normal formulas, each with its own text: the
// members' text is the master's moved to their cell. False when the cell holds only a value.
bool TXLSReadXLSX::ReadFormulaCell(xlsx::TCT_Cell& cell, int col, int row, int xf) {
  TXLSFormulaHelper& formula = FSheet->Cells().FormulaHelper();
  const bool hasF = cell.F().Available();
  xlsx::TCT_CellFormula& f = cell.F();
  const std::string& text = f.FText;
  formula.Clear();
  formula.Col = col;
  formula.Row = row;
  formula.XF = xf;
  if (hasF &&
      (f.FT == xlsx::kST_CellFormulaType_array || f.FT == xlsx::kST_CellFormulaType_dataTable)) {
    const bool dataTable = f.FT == xlsx::kST_CellFormulaType_dataTable;
    TXLSFormulaArea area{.Area = {}, .Col = col, .Row = row, .DataTable = dataTable};
    if (!ssruntime::AreaStrToArea(f.FRef, area.Area) || area.Area.Col1 < 0 ||
        area.Area.Row2 > kMaxReadRow || area.Area.Col2 > kMaxReadCol ||
        (!dataTable && text.empty())) {
      Skip(std::string(dataTable ? "data table" : "array formula") + " \"" + f.FRef +
           "\" of cell " + ssruntime::ColRowToRefStr(col, row));
      return false;
    }
    formula.SetRefArea(area.Area.Col1, area.Area.Row1, area.Area.Col2, area.Area.Row2);
    if (dataTable) {
      formula.FormulaType = xcftDataTable;
      formula.SetR1Text(f.FR1);
      if (!f.FR2.empty()) formula.SetR2Text(f.FR2);
      formula.DataTableOptions = static_cast<std::uint8_t>((f.FDel1 ? 1 : 0) | (f.FDel2 ? 2 : 0) |
                                                           (f.FDt2D ? 4 : 0) | (f.FDtr ? 8 : 0));
    } else {
      formula.FormulaType = xcftArray;
      formula.Formula = text;
    }
    FFormulas->AddArea(area);
  } else if (hasF && f.FT == xlsx::kST_CellFormulaType_shared) {
    if (!text.empty()) {
      FFormulas->AddMaster(f.Si(), col, row, text, f.FRef);
      formula.Formula = text;
    } else if (std::optional<std::string> member = FFormulas->MemberText(f.Si(), col, row)) {
      formula.Formula = std::move(*member);
    } else {
      // No master before it, a cell outside the master's area or a master text that does not
      // compile: the cell keeps its value and the workbook is not written back without it.
      NoteNotWritable(FSheetPart + ": shared formula");
      return false;
    }
  } else if (hasF && !text.empty()) {
    formula.Formula = text;
  } else if (const TXLSFormulaArea* area = FFormulas->AreaOf(col, row)) {
    formula.FormulaType = area->DataTable ? xcftDataTableChild : xcftArrayChild;
    formula.AnchorCol = area->Col;
    formula.AnchorRow = area->Row;
  } else {
    return false;
  }
  SetFormulaResult(formula, cell);
  FSheet->Cells().StoreFormula();
  return true;
}

void TXLSReadXLSX::ReadCol(xlsx::TCT_Col& col) {
  if (col.FMin < 1 || col.FMax < col.FMin || col.FMin > kMaxReadCol + 1) {
    Skip("column range " + std::to_string(col.FMin) + ".." + std::to_string(col.FMax));
    return;
  }
  TXc12DataStyleSheet& styles = FManager.GetStyleSheet();
  TXc12XF* xf = styles.XFs().GetItems(static_cast<std::size_t>(CheckedXF(col.FStyle, "a column")));
  // The column uses its format like a cell: a format only columns use is not purged.
  if (xf != nullptr) styles.XFEditor().UseXF(*xf);
  TXc12Column& column = FSheet->Columns.Add(xf);
  column.Col1 = col.FMin - 1;
  column.Col2 = std::min(col.FMax, kMaxReadCol + 1) - 1;
  column.Width = col.FWidth;
  column.OutlineLevel = std::clamp(col.FOutlineLevel, 0, 7);
  column.Options =
      static_cast<std::uint8_t>(col.FHidden | col.FBestFit << 1 | col.FCustomWidth << 2 |
                                col.FPhonetic << 3 | col.FCollapsed << 4);
}

void TXLSReadXLSX::ReadMergeCell(xlsx::TCT_MergeCell& merged) {
  ssruntime::TXLSCellArea area;
  if (!ssruntime::AreaStrToArea(merged.Ref(), area) || area.Row1 < 0 || area.Col1 < 0 ||
      area.Row2 > kMaxReadRow || area.Col2 > kMaxReadCol) {
    Skip("merged area \"" + merged.Ref() + "\"");
    return;
  }
  FSheet->MergedCells().AddArea(area);
}

}  // namespace sscore
