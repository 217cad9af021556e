#include "exporters/UExcelWriter.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/api/XLSSheetWrappers5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSSpillFile5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include "exporters/UExcelTables_p.h"
#include "exporters/URunLog_p.h"

#include "conversion/EConversion.h"
#include "conversion/URunNames.h"

#include "foundation/UDataTypeUtil.h"

#include "platform/DoubleText.h"
#include "platform/FormatSettings.h"
#include "platform/LongWork.h"
#include "platform/OutputFile.h"
#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace exporters {

namespace {

// Bytes of shared strings an export keeps in memory (TTessaroon5::SpillStringsPast).
constexpr std::size_t kStringsInMemory = std::size_t{64} << 20;
// Cells (a row counting one more) a sheet an export adds holds before they are written out:
// they are rendered and deflated while the next ones are fetched, and memory stays flat.
constexpr std::size_t kCellsPerWriteOut = std::size_t{1} << 19;
constexpr const char* kColumnLimitMessage =
    "Field count is more then Xls file max column count 255, please try Xlsx (Excel 2007) "
    "format.";
constexpr const char* kXlsbMessage =
    "Xlsb files can not be written, please try Xlsx (Excel 2007) format.";
constexpr const char* kRecordLimitMessage =
    "RecordLimit 1 leaves no room for a row under the header: set 2 or more rows per sheet "
    "(the header counts), or 0 for as many as a sheet holds";
constexpr const char* kOtherHeader = ": its first row differs from the item's columns";
constexpr const char* kCellsBeyond = ": it holds cells beyond the item's columns";
constexpr const char* kNotAfterFull = ": the sheet before it is not full";
constexpr const char* kLeftAsItWas = "; the file was left as it was";
// The first bytes of a compound file, the container of an .xls workbook.
constexpr char kCompoundFileSignature[] = {'\xD0', '\xCF', '\x11', '\xE0',
                                           '\xA1', '\xB1', '\x1A', '\xE1'};

std::string LowerExtension(const std::string& fileName) {
  return platform::LowerCaseText(std::filesystem::path(fileName).extension().string());
}

// Decimals of up to this many significant digits survive a double (DBL_DIG), between 1e-300 and
// 1e300: the normal range with a margin.
constexpr std::size_t kExactDigits = 15;
constexpr long long kExactExponent = 300;

// A decimal number as sign, significant digits (no leading or trailing zero) and the power of
// ten of the first digit; zero has no digits and no sign. More significant digits than a
// shortest double text has (17) set TooLong: such a number equals none.
struct TDecimal {
  static constexpr std::size_t kMaxDigits = 17;
  bool Negative = false;
  bool TooLong = false;
  char Digits[kMaxDigits] = {};
  std::size_t Count = 0;
  long long Exponent = 0;

  bool operator==(const TDecimal& other) const {
    return !TooLong && !other.TooLong && Negative == other.Negative && Count == other.Count &&
           Exponent == other.Exponent && std::equal(Digits, Digits + Count, other.Digits);
  }
};

// Reads what ParseCellNumber has accepted: sign, digits with one point, an exponent.
TDecimal ReadDecimal(std::string_view text, char point) {
  TDecimal result;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) result.Negative = text[at++] == '-';
  long long pointPosition = -1;  // digits before the point
  long long position = 0;        // digits read so far
  long long firstPosition = -1;  // position of the first significant digit
  std::size_t trailingZeros = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == point || c == '.') {
      pointPosition = position;
      continue;
    }
    if (c < '0' || c > '9') break;
    ++position;
    if (c == '0' && firstPosition < 0) continue;
    if (firstPosition < 0) firstPosition = position - 1;
    if (c == '0') {
      ++trailingZeros;
      continue;
    }
    // Zeros between significant digits are significant.
    for (; trailingZeros > 0; --trailingZeros) {
      if (result.Count == TDecimal::kMaxDigits) result.TooLong = true;
      if (!result.TooLong) result.Digits[result.Count++] = '0';
    }
    if (result.Count == TDecimal::kMaxDigits) result.TooLong = true;
    if (!result.TooLong) result.Digits[result.Count++] = c;
  }
  long long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const char* begin = text.data() + at + 1;
    if (begin < text.data() + text.size() && *begin == '+') ++begin;
    std::from_chars(begin, text.data() + text.size(), exponent);
  }
  if (firstPosition < 0) {  // zero, whatever its sign
    result.Negative = false;
    return result;
  }
  if (pointPosition < 0) pointPosition = position;
  result.Exponent = pointPosition - firstPosition - 1 + exponent;
  return result;
}

// Kinds of number column (TDirectExcelWriter::FNumberColumns): values fetched as doubles, and
// exact decimals (DECIMAL, BIGINT), whose digits past a double's stay a text.
constexpr char kFloatColumn = 1;
constexpr char kDecimalColumn = 2;
// Why a column's values became texts (TDirectExcelWriter::FWarnedColumns, bits): each is told
// once per column.
constexpr char kLongNumberWarned = 1;
constexpr char kNonFiniteWarned = 2;

bool IsFloatType(foundation::TFieldType type) {
  return type == foundation::TFieldType::ftFloat || type == foundation::TFieldType::ftSingle ||
         type == foundation::TFieldType::ftExtended;
}

// The texts the reader gives a double without a number ("NaN", "Infinity", "-Infinity"), in any
// case and with the short spellings other sources use.
bool IsNonFiniteText(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const std::string lower = platform::LowerCaseText(text);
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

}  // namespace

BRANNOCH_REGISTER_CLASS(TDirectExcelWriter);

bool IsXlsxFamily(const std::string& fileName) {
  const std::string extension = LowerExtension(fileName);
  return extension == ".xlsx" || extension == ".xlsb" || extension == ".xlsm";
}

int SheetRowLimit(const std::string& fileName) {
  return IsXlsxFamily(fileName) ? kXlsxDefaultRecordLimit : kXlsDefaultRecordLimit;
}

std::string NumberedSheetName(const std::string& base, int number) {
  const std::string suffix = "_" + std::to_string(number);
  return std::string(platform::Utf16Left(
             base,
             std::min(kMaxBaseSheetNameLength, sscore::kMaxSheetNameLength - suffix.size()))) +
         suffix;
}

std::string VariantSheetName(const std::string& name, int number) {
  const std::string suffix = " (" + std::to_string(number) + ")";
  return std::string(platform::Utf16Left(name, sscore::kMaxSheetNameLength - suffix.size())) +
         suffix;
}

bool IsExactNumber(std::string_view text, double value) {
  // Up to 15 characters without an exponent hold at most 15 digits within 1E-15..1E15.
  if (text.size() <= kExactDigits && text.find_first_of("eE") == std::string_view::npos)
    return true;
  const TDecimal decimal = ReadDecimal(text, platform::FormatSettings().DecimalSeparator);
  // Up to 15 significant digits come back from a double unchanged, except near the ends of its
  // range where it has fewer digits.
  if (!decimal.TooLong && decimal.Count <= kExactDigits && decimal.Exponent > -kExactExponent &&
      decimal.Exponent < kExactExponent)
    return true;
  char shortest[platform::kMaxDoubleTextLength];
  const char* end = platform::PutDoubleText(shortest, value);
  return decimal == ReadDecimal(std::string_view(shortest, end - shortest), '.');
}

std::optional<double> ParseCellNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Only a decimal separator other than the point needs a copy to change.
  std::string normalized;
  std::string_view digits = text;
  if (const char point = platform::FormatSettings().DecimalSeparator; point != '.') {
    normalized.assign(text);
    for (char& c : normalized)
      if (c == point) c = '.';
    digits = normalized;
  }
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// --- TExcelWriter -------------------------------------------------------------------------------

void TExcelWriter::SetSheetName(const std::string& name) {
  FConfiguredSheetName = name;
  // The name as the workbook stores it, whole, so that the user's sheet is found by it; only
  // the numbered sheets that follow it are named from its first 28 characters.
  FCurrentSheetName = sscore::CleanSheetName(name);
  FBaseSheetName = FCurrentSheetName;
  FSheetNumber = 1;
}

void TExcelWriter::BeforeWork() {
  CreateFileFolder();
  FPendingNewSheet = true;
  std::error_code error;
  FIsNewFile = FStartNewWorkbook || !std::filesystem::exists(FileName(), error);
  DecideFormat();
  CheckColumnLimit();
  if (LowerExtension(FileName()) == ".xlsb") throw conversion::EConversion(kXlsbMessage);
  if (FRecordLimit == 1) throw conversion::EConversion(kRecordLimitMessage);
  DefaultRecordLimit();
  FHasFieldTypes = !FieldTypes().empty();
  OpenWorkbook();
  // A workbook another program wrote may hold a sheet whose name is longer than one set here
  // may be: configured whole, that is the sheet the rows go to, and it keeps its name.
  const std::string whole = SheetNamedWhole(FConfiguredSheetName);
  if (!whole.empty()) FBaseSheetName = FCurrentSheetName = whole;
  // Items that append to one configured sheet mean to share it; any other item's sheets are
  // its own.
  FSheetOwner =
      Appending() ? "append " + FConfiguredSheetName : conversion::TRunNames::UniqueOwner();
  FBaseSheetName = ClaimSheetName(FBaseSheetName);
  FCurrentSheetName = FBaseSheetName;
  FLastFullAsRead = !FIsNewFile && FullAsRead(FindSheet(FCurrentSheetName));
  if (FIsNewFile) {
    DeleteAllSheets();
    AddCurrentSheet();
  } else if (!Appending()) {
    ReplaceCurrentSheet();
  } else {
    PrepareAppendSheet();
    // Rows there: the numbered sheets after it may hold more, of earlier runs.
    if (FCurrentRow > 0) GoToLastNumberedSheet();
  }
  // A sheet that is full already takes no row: they go on in the next numbered sheet.
  FPendingNewSheet = FCurrentRow >= FRecordLimit;
  SelectSheet();
}

bool TExcelWriter::Appending() const {
  return platform::LowerCaseText(FSaveType) != "replace";
}

std::string TExcelWriter::ItemName() const {
  return TableName().empty() ? FConfiguredSheetName : TableName();
}

std::string TExcelWriter::SheetSpace() const {
  std::error_code error;
  std::filesystem::path workbook = std::filesystem::absolute(FileName(), error);
  workbook = std::filesystem::weakly_canonical(workbook, error);
  return "sheets of " + workbook.string();
}

std::string TExcelWriter::SheetClaimOwner(int sheetNumber) const {
  return FSheetOwner + "#" + std::to_string(sheetNumber);
}

std::string TExcelWriter::SheetNameKey(const std::string& name) {
  return platform::UpperCaseText(name);
}

std::string TExcelWriter::ClaimSheetName(const std::string& wanted) const {
  // Without a configured name the workbook names the sheet: nothing to claim.
  if (FConfiguredSheetName.empty()) return wanted;
  const std::string claimed = conversion::TRunNames::Claim(
      SheetSpace(), wanted, SheetClaimOwner(FSheetNumber),
      [&](int number) { return VariantSheetName(wanted, number); }, SheetNameKey);
  if (claimed != wanted)
    LogWriterWarning("Sheet name " + claimed + " is used for table " + ItemName());
  return claimed;
}

void TExcelWriter::DecideFormat() {
  FWritesXlsx = IsXlsxFamily(FileName());
  FFormatMismatch = false;
  if (FIsNewFile) return;
  std::ifstream in(FileName(), std::ios::binary);
  char head[sizeof kCompoundFileSignature] = {};
  if (!in.read(head, sizeof head)) return;
  bool xlsx = FWritesXlsx;
  if (head[0] == 'P' && head[1] == 'K')
    xlsx = true;
  else if (std::equal(head, head + sizeof head, kCompoundFileSignature))
    xlsx = false;
  FFormatMismatch = xlsx != FWritesXlsx;
  FWritesXlsx = xlsx;
}

void TExcelWriter::WarnFormatMismatch() const {
  if (!FFormatMismatch) return;
  const char* kind = FWritesXlsx ? ".xlsx" : ".xls";
  LogWriterWarning(FileName() + ": the file is an " + kind +
                   " workbook and its extension does not match: it is written as " + kind);
}

void TExcelWriter::CheckColumnLimit() const {
  if (!FWritesXlsx && GetColumnCount() > kMaxXlsColumns)
    throw conversion::EConversion(kColumnLimitMessage);
}

void TExcelWriter::DefaultRecordLimit() {
  FSheetRowLimit = FWritesXlsx ? kXlsxDefaultRecordLimit : kXlsDefaultRecordLimit;
  if (FRecordLimit <= 0 || FRecordLimit > FSheetRowLimit) FRecordLimit = FSheetRowLimit;
}

void TExcelWriter::NextSheet() {
  for (;;) {
    ++FSheetNumber;
    FCurrentSheetName = ClaimSheetName(NumberedSheetName(FBaseSheetName, FSheetNumber));
    const TSheetFound found = AfterTheItemsSheet(FindSheet(FCurrentSheetName));
    if (LeftToTheUser(found)) continue;
    FLastFullAsRead = found.Exists && FullAsRead(found);
    OpenNumberedSheet();
    if (FCurrentRow < FRecordLimit) break;
  }
  SelectSheet();
}

void TExcelWriter::GoToLastNumberedSheet() {
  int last = FSheetNumber;
  bool lastFull = FLastFullAsRead;
  // The numbered sheets follow one another, each after a full one; a sheet of the user's among
  // them is passed over, as the runs that filled them passed it over.
  for (int number = FSheetNumber + 1;; ++number) {
    const TSheetFound found = FindEarlierNumberedSheet(number);
    if (!found.Exists) break;
    if (!found.NotTheItems.empty()) continue;
    if (!lastFull) {
      // An emptied sheet waits for rows that fill the ones before it.
      if (!found.HeaderOnly) LeftToTheUser(AfterTheItemsSheet(found));
      break;
    }
    last = number;
    lastFull = FullAsRead(found);
  }
  FLastFullAsRead = lastFull;
  if (last == FSheetNumber) return;
  FSheetNumber = last;
  FCurrentSheetName = ClaimSheetName(NumberedSheetName(FBaseSheetName, last));
  PrepareAppendSheet();
}

TExcelWriter::TSheetFound TExcelWriter::FindEarlierNumberedSheet(int number) {
  const std::string name = NumberedSheetName(FBaseSheetName, number);
  if (conversion::TRunNames::TakenByOther(SheetSpace(), name, SheetClaimOwner(number),
                                          SheetNameKey))
    return {};
  return FindSheet(name);
}

TExcelWriter::TSheetFound TExcelWriter::AfterTheItemsSheet(TSheetFound found) const {
  if (found.Exists && found.NotTheItems.empty() && !FLastFullAsRead && !found.HeaderOnly)
    found.NotTheItems = kNotAfterFull;
  return found;
}

bool TExcelWriter::LeftToTheUser(const TSheetFound& found) const {
  if (!found.Exists || found.NotTheItems.empty()) return false;
  LogWriterWarning("Sheet " + found.Name + " is not one of the sheets of table " + ItemName() +
                   " and was left as it was" + found.NotTheItems);
  return true;
}

void TExcelWriter::OpenNumberedSheet() {
  if (Appending()) {
    // Appending finds the numbered sheets an earlier run filled and goes on after their rows.
    PrepareAppendSheet();
    return;
  }
  // A sheet of that name left by an earlier run is made anew.
  ReplaceCurrentSheet();
}

void TExcelWriter::AfterWork() {
  if (!FIsNewFile && !Appending()) RemoveStaleSheets();
  CloseWorkbook();
}

// A replace that fills fewer numbered sheets than an earlier run empties the further ones an
// append would go on in ("Data_3" after "Data_2"): their rows are that run's, not this one's.
// The sheets stay, with the item's header row, so that the formulas, names, validations,
// conditional formats and charts of the workbook that name them keep naming them (and count
// their rows again when a later run fills them). A sheet another item of this run took stays
// as it is, and so do the ones after it; a sheet of the user's stays too.
void TExcelWriter::RemoveStaleSheets() {
  if (FBaseSheetName.empty()) return;
  for (int number = FSheetNumber + 1;; ++number) {
    const TSheetFound found = AfterTheItemsSheet(FindEarlierNumberedSheet(number));
    if (!found.Exists) return;
    if (LeftToTheUser(found)) continue;
    FLastFullAsRead = FullAsRead(found);
    if (found.HeaderOnly || !EmptySheet(found.Name)) continue;
    LogWriterWarning("Sheet " + found.Name + " of an earlier run was emptied: the rows of table " +
                     ItemName() + " end in sheet " + FCurrentSheetName +
                     "; the sheet stays for what the workbook refers to it by");
  }
}

void TExcelWriter::BeginRecord() {
  FRecordSize = 0;
}

void TExcelWriter::StartValue() {
  if (!FPendingNewSheet) return;
  FPendingNewSheet = false;
  NextSheet();
}

TExcelWriter::TPendingCell& TExcelWriter::AddPendingCell(int columnIndex, bool isNull,
                                                         bool isNumber) {
  StartValue();
  if (FRecordSize == FRecord.size()) FRecord.emplace_back();
  TPendingCell& cell = FRecord[FRecordSize++];
  cell.Column = columnIndex;
  cell.IsNull = isNull;
  cell.IsNumber = isNumber;
  return cell;
}

void TExcelWriter::SetValue(int columnIndex, const std::string& value) {
  AddPendingCell(columnIndex, false, false).Text.assign(value);
}

void TExcelWriter::SetNumber(int columnIndex, double value) {
  AddPendingCell(columnIndex, false, true).Number = value;
}

void TExcelWriter::SetNull(int columnIndex) {
  AddPendingCell(columnIndex, true, false).Text.clear();
}

void TExcelWriter::Write() {
  // Every place of the row is checked before the first cell goes in: a record the sheet cannot
  // hold fails whole.
  for (std::size_t at = 0; at < FRecordSize; ++at)
    sscore::TXLSCellMMU::CheckPosition(FRecord[at].Column, FCurrentRow);
  if (!FWritesXlsx) CheckXlsTexts();
  for (std::size_t at = 0; at < FRecordSize; ++at) {
    TPendingCell& cell = FRecord[at];
    cell.Prefetched =
        cell.IsNull || cell.IsNumber ? std::nullopt : CellComing(cell.Column, cell.Text);
  }
  for (std::size_t at = 0; at < FRecordSize; ++at) {
    const TPendingCell& cell = FRecord[at];
    if (cell.IsNumber)
      WriteNumberCell(cell.Column, cell.Number);
    else
      WriteCell(cell.Column, cell.Text, cell.IsNull, cell.Prefetched);
  }
  FRecordSize = 0;
  EndRow();
  ++FCurrentRow;
  if (FCurrentRow >= FRecordLimit) {
    FPendingNewSheet = true;
    SheetFilled();
  }
}

// A text an .xls cell can not hold makes its record a row error here, before any of its cells
// goes in, rather than failing the whole workbook when it is written.
void TExcelWriter::CheckXlsTexts() const {
  for (std::size_t at = 0; at < FRecordSize; ++at) {
    const TPendingCell& cell = FRecord[at];
    // A UTF-8 text has no more UTF-16 units than bytes: only a long one needs counting.
    if (cell.IsNull || cell.IsNumber || cell.Text.size() <= kMaxXlsTextLength) continue;
    const std::size_t length = platform::Utf16Length(cell.Text);
    if (length <= kMaxXlsTextLength) continue;
    throw conversion::EConversion("Field " + FieldName(cell.Column) + " holds " +
                                  std::to_string(length) +
                                  " characters, more than the 32767 an xls cell holds");
  }
  // An Excel 5.0/95 workbook holds 8-bit texts of its code page.
  for (std::size_t at = 0; at < FRecordSize; ++at) {
    const TPendingCell& cell = FRecord[at];
    if (cell.IsNull || cell.IsNumber) continue;  // a number's digits fit every code page
    const std::string refusal = CellTextRefusal(cell.Text);
    if (refusal.empty()) continue;
    throw conversion::EConversion("Field " + FieldName(cell.Column) + " (cell " +
                                  ssruntime::ColRowToRefStr(cell.Column, FCurrentRow) +
                                  " of sheet \"" + FCurrentSheetName + "\" of " + FileName() +
                                  ") " + refusal);
  }
}

std::string TExcelWriter::FieldName(int column) const {
  const auto& names = GetFieldNames();
  return column >= 0 && static_cast<std::size_t>(column) < names.size()
             ? names[static_cast<std::size_t>(column)]
             : std::to_string(column + 1);
}

// --- TDirectExcelWriter -------------------------------------------------------------------------

TDirectExcelWriter::TDirectExcelWriter() : FTables(std::make_unique<TFollowingTables>()) {}

TDirectExcelWriter::~TDirectExcelWriter() = default;

void TDirectExcelWriter::OpenWorkbook() {
  // The lock and the temporary file first: a destination another run is writing, or one that
  // is not a regular file, is refused before anything is read.
  FStaged.Begin(FileName());
  FCellsChanged = false;
  FWorkbook = std::make_unique<sscore::TTessaroon5>();
  FWorkbook->SetDirectRead(false);
  FWorkbook->SetDirectWrite(false);
  FWorkbook->SetFilename(FileName());
  FWorkbook->SetKeepMacros(FKeepMacros);
  const bool xlsx = WritesXlsx();
  // The xls engine may read .xls files before it writes them: such a target is refused before
  // any row is exported.
  if (!xlsx && !sscore::XlsStateWrites()) throw conversion::EConversion(sscore::kXlsNotAvailable);
  FWorkbook->SetVersion(xlsx ? ssruntime::xvExcel2007 : ssruntime::xvExcel97);
  // Past this many bytes of shared strings, further distinct texts wait in a temporary file:
  // a table of millions of distinct texts does not hold them all in memory. An .xls workbook
  // read is bound so too, and its sheets' rows wait in a temporary file as they are read (each
  // sheet's first row and its last row and column stay known: they tell the item's numbered
  // sheets from the user's).
  if (!xlsx) {
    FWorkbook->SpillStringsPast(kStringsInMemory);
    FWorkbook->SetWriteOutRowsOnRead(true);
  }
  FRowsAsRead.clear();
  if (!IsNewFile()) ReadDestination();
  FWorkbook->SpillStringsPast(kStringsInMemory);
  for (int index = 0; index < FWorkbook->Count(); ++index) {
    sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(index);
    FRowsAsRead.emplace(platform::UpperCaseText(sheet.GetName()), sheet.LastCellRow() + 1);
  }

  FNumberColumns.assign(static_cast<std::size_t>(GetColumnCount()), 0);
  FWarnedColumns.assign(FNumberColumns.size(), 0);
  if (!HasFieldTypes()) return;
  const auto& sources = SourceFieldNames();
  for (std::size_t column = 0; column < FNumberColumns.size() && column < sources.size();
       ++column) {
    auto found = FieldTypes().find(sources[column]);
    if (found == FieldTypes().end()) {
      for (auto it = FieldTypes().begin(); it != FieldTypes().end(); ++it)
        if (platform::SameTextIgnoringCase(it->first, sources[column])) found = it;
    }
    if (found == FieldTypes().end() || !foundation::IsNumberType(found->second)) continue;
    FNumberColumns[column] = IsFloatType(found->second) ? kFloatColumn : kDecimalColumn;
  }
}

void TDirectExcelWriter::ReadDestination() {
  try {
    const platform::TLongWork reading("Reading the workbook \"" + FileName() +
                                      "\" before its first row");
    FWorkbook->Read();
    for (const std::string& note : FWorkbook->ReadNotes()) LogWriterWarning(note);
    // Content the write could not keep refuses the workbook now, before a row is fetched.
    FWorkbook->CheckWritable();
  } catch (const platform::ELongWorkStopped&) {
    throw;  // the user's stop, not the workbook's fault
  } catch (const std::exception& error) {
    // The item's message names its table; what failed here is the user's workbook, which is
    // left untouched (the rows go to a temporary file that never takes its place).
    throw conversion::EConversion(DestinationRefusal(error.what()));
  }
  WarnFormatMismatch();
}

std::string TDirectExcelWriter::DestinationRefusal(std::string_view reason) const {
  const std::string& file = FileName();
  if (reason.substr(0, file.size() + 1) == file + " ") return std::string(reason) + kLeftAsItWas;
  if (reason.substr(0, file.size() + 2) == file + ": ") reason.remove_prefix(file.size() + 2);
  return file + ": can not append to this workbook: " + std::string(reason) + kLeftAsItWas;
}

void TDirectExcelWriter::CloseWorkbook() {
  if (FWorkbook == nullptr) return;
  FitTables();
  // Formulas of the user's other sheets over the rows written hold the results of the rows
  // that were there: whoever opens the workbook calculates them all again, and an .xlsx
  // workbook leaves those results out for readers that show what they find. (In an .xls
  // workbook every formula record says so.)
  if (FCellsChanged && !IsNewFile()) {
    FWorkbook->Options().CalcPr().FullCalcOnLoad = true;
    FWorkbook->GetManager().GetWorkbook().ResultsOutdated = true;
  }
  try {
    FStaged.Write([&](const std::string& temporaryPath) {
      if (FWorkbook->GetVersion() != ssruntime::xvExcel2007) {
        FWorkbook->WriteToFile(temporaryPath);  // the xls engine writes that file itself
        return;
      }
      // An .xlsx package goes into the staged file itself: the workbook's own way of writing a
      // file makes a temporary file of its own beside it, which carries no mark of the run, so
      // that no later run would know to remove it after a kill.
      ssruntime::TFileStream stream(temporaryPath, ssruntime::TFileMode::fmCreate);
      FWorkbook->WriteToStream(stream);
      stream.Close();
    });
  } catch (const ssruntime::ETemporaryFile&) {
    throw;  // the disk, not the workbook
  } catch (const ssruntime::ESpreadsheet& error) {
    // The workbook refused what the rows made of it: the message names the user's file, which
    // stays as it was.
    if (IsNewFile()) throw conversion::EConversion(FileName() + ": " + error.what());
    throw conversion::EConversion(DestinationRefusal(error.what()));
  }
  FWorkbook.reset();
  FStaged.Commit();
}

void TDirectExcelWriter::AbortWork() noexcept {
  // The tables the model lists go before the model.
  FTables->Clear();
  FWorkbook.reset();
  FStaged.Abandon();
}

void TDirectExcelWriter::RefreshSheetNames() {
  FSheetNames.clear();
  for (int index = 0; index < FWorkbook->Count(); ++index)
    FSheetNames.push_back(FWorkbook->GetItems(index).GetName());
}

int TDirectExcelWriter::IndexOfSheet(const std::string& name) const {
  for (std::size_t index = 0; index < FSheetNames.size(); ++index)
    if (platform::SameTextIgnoringCase(FSheetNames[index], name)) return static_cast<int>(index);
  return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
  for (int index = FWorkbook->Count() - 1; index >= 0; --index) FWorkbook->Delete(index, 1);
  FSheetNames.clear();
}

void TDirectExcelWriter::DeleteCurrentSheet() {
  DeleteSheet(CurrentSheetName());
}

bool TDirectExcelWriter::DeleteSheet(const std::string& name) {
  RefreshSheetNames();
  const int index = IndexOfSheet(name);
  if (index < 0) return false;
  FWorkbook->Delete(index, 1);
  FCellsChanged = true;
  RefreshSheetNames();
  return true;
}

void TDirectExcelWriter::AddCurrentSheet() {
  FTables->Clear();
  RefreshSheetNames();
  const int index = FWorkbook->Count() > 0 ? FWorkbook->Count() - 1 : 0;
  FWorkbook->Insert(index, 1);
  // Without a configured name the sheet keeps the workbook's own unique one.
  sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(index);
  if (!CurrentSheetName().empty()) sheet.SetName(CurrentSheetName());
  // A whole name longer than the workbook gives its own sheets is one it holds already
  // (SheetNamedWhole): the sheet that replaces that one takes it unchanged.
  if (platform::Utf16Length(CurrentSheetName()) > sscore::kMaxSheetNameLength)
    sheet.Model().Name = CurrentSheetName();
  TakeAddedSheet(index);
}

void TDirectExcelWriter::ReplaceCurrentSheet() {
  RefreshSheetNames();
  const int index = IndexOfSheet(CurrentSheetName());
  if (index < 0) {
    AddCurrentSheet();
    return;
  }
  // A table over the item's columns stays on the sheet over the new rows; any other goes with
  // the rows it was over.
  FTables->TakeFrom(FWorkbook->GetItems(index), GetFieldNames(), ItemName());
  // Where the sheet would go once the old one is deleted: before the last sheet left.
  const int place = ReplaceSheet(index, std::max(FWorkbook->Count() - 2, 0));
  // The sheet takes the name the session gives it where that differs in case only.
  sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(place);
  FTables->Adopt(sheet);
  if (sheet.GetName() != CurrentSheetName() &&
      platform::Utf16Length(CurrentSheetName()) <= sscore::kMaxSheetNameLength)
    sheet.SetName(CurrentSheetName());
  TakeAddedSheet(place);
}

int TDirectExcelWriter::ReplaceSheet(int index, int place) {
  const std::uint8_t visibility = FWorkbook->GetItems(index).Model().State;
  FWorkbook->Replace(index, place);
  place = std::clamp(place, 0, FWorkbook->Count() - 1);
  FWorkbook->GetItems(place).Model().State = visibility;
  return place;
}

bool TDirectExcelWriter::EmptySheet(const std::string& name) {
  RefreshSheetNames();
  const int index = IndexOfSheet(name);
  if (index < 0) return false;
  sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(ReplaceSheet(index, index));
  const auto& names = GetFieldNames();
  for (std::size_t column = 0; column < names.size(); ++column)
    sheet.SetAsString(static_cast<int>(column), 0, names[column]);
  FCellsChanged = true;
  RefreshSheetNames();
  return true;
}

void TDirectExcelWriter::TakeAddedSheet(int index) {
  FCellsChanged = true;
  FCurrentSheetIndex = index;
  FCurrentSheetAdded = true;
  FCellsInMemory = 0;
  RefreshSheetNames();
  SetCurrentRow(0);
}

TExcelWriter::TSheetFound TDirectExcelWriter::FindSheet(const std::string& name) {
  sscore::TXLSWorksheet* sheet = FWorkbook->SheetByName(name);
  if (sheet == nullptr) return {};
  TSheetFound found{true, sheet->GetName(), {}};
  if (const auto rows = FRowsAsRead.find(platform::UpperCaseText(found.Name));
      rows != FRowsAsRead.end())
    found.RowsAsRead = rows->second;
  if (!FirstRowIsHeader(*sheet)) {
    found.NotTheItems = kOtherHeader;
    return found;
  }
  if (sheet->LastCellCol() >= GetColumnCount())
    found.NotTheItems = kCellsBeyond;
  else
    found.HeaderOnly = sheet->LastCellRow() <= 0;
  return found;
}

bool TDirectExcelWriter::FirstRowIsHeader(sscore::TXLSWorksheet& sheet) const {
  const auto& names = GetFieldNames();
  for (std::size_t column = 0; column < names.size(); ++column)
    if (sheet.FirstRowText(static_cast<int>(column)) != names[column]) return false;
  return true;
}

std::string TDirectExcelWriter::SheetNamedWhole(const std::string& name) const {
  if (platform::Utf16Length(name) <= sscore::kMaxSheetNameLength) return {};
  for (int index = 0; index < FWorkbook->Count(); ++index) {
    const std::string& held = FWorkbook->GetItems(index).GetName();
    if (platform::SameTextIgnoringCase(held, name)) return held;
  }
  return {};
}

void TDirectExcelWriter::PrepareAppendSheet() {
  RefreshSheetNames();
  sscore::TXLSWorksheet* sheet = FWorkbook->SheetByName(CurrentSheetName());
  // A workbook without the sheet gets it, as a new file would.
  if (sheet == nullptr) {
    AddCurrentSheet();
    return;
  }
  FCurrentSheetAdded = false;
  // Rows go on after the last cell read, not after the used area the file claims: other
  // writers leave that short (rows would land on existing cells) or far too long (a sheet of
  // two rows would count as full).
  const int lastRow = sheet->LastCellRow();
  SetCurrentRow(lastRow + 1);
  FTables->FollowAppend(*sheet, GetFieldNames(), lastRow);
}

void TDirectExcelWriter::SelectSheet() {
  const int found = IndexOfSheet(CurrentSheetName());
  if (found >= 0) FCurrentSheetIndex = found;
  if (FCurrentSheetIndex < 0 || FCurrentSheetIndex >= FWorkbook->Count())
    throw conversion::EConversion("The workbook has no sheet \"" + CurrentSheetName() + "\"");
  if (CurrentRow() == 0) {
    WriteHeaderRow();
    return;
  }
  // Rows under a header of other columns are not what they seem to be: the user hears of it.
  if (!FirstRowIsHeader(FWorkbook->GetItems(FCurrentSheetIndex))) {
    const std::string note = "Sheet " + CurrentSheetName() + kOtherHeader;
    LogWriterWarning(note);
    conversion::TRunNotes::Add(note);
  }
}

void TDirectExcelWriter::WriteHeaderRow() {
  sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(FCurrentSheetIndex);
  const auto& names = GetFieldNames();
  // A field name the workbook can not hold is known before any row is fetched.
  for (std::size_t column = 0; column < names.size(); ++column) {
    const std::string refusal = FWorkbook->CellTextRefusal(names[column]);
    if (refusal.empty()) continue;
    const std::string reason = "the field name " + names[column] + " (cell " +
                               ssruntime::ColRowToRefStr(static_cast<int>(column), 0) +
                               " of sheet \"" + CurrentSheetName() + "\") " + refusal;
    throw conversion::EConversion(IsNewFile() ? FileName() + ": " + reason
                                              : DestinationRefusal(reason));
  }
  for (std::size_t column = 0; column < names.size(); ++column)
    sheet.SetAsString(static_cast<int>(column), 0, names[column]);
  FCellsChanged = FCellsChanged || !names.empty();
  SetCurrentRow(1);
}

char TDirectExcelWriter::NumberColumnKind(int columnIndex) const {
  if (columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= FNumberColumns.size()) return 0;
  return FNumberColumns[static_cast<std::size_t>(columnIndex)];
}

void TDirectExcelWriter::WriteCell(int columnIndex, const std::string& text, bool isNull,
                                   std::optional<std::uint64_t> prefetched) {
  ++FCellsInMemory;
  if (isNull) return;
  FCellsChanged = true;
  sscore::TXLSWorksheet& sheet = FWorkbook->GetItems(FCurrentSheetIndex);
  if (const char kind = NumberColumnKind(columnIndex); kind != 0) {
    if (text.empty()) return;
    if (const std::optional<double> number = ParseCellNumber(text)) {
      // A value fetched as a double is one, whatever its digits. A number cell holds a double:
      // digits of an exact decimal it can not hold stay exact as a text.
      if (kind == kFloatColumn || IsExactNumber(text, *number)) {
        sheet.SetAsFloat(columnIndex, CurrentRow(), *number);
        return;
      }
      WarnTextNumber(columnIndex, kLongNumberWarned,
                     " holds numbers beyond 15 digits: written as text");
    } else if (IsNonFiniteText(text)) {
      // A cell has no number for these: the database's own word says what the value was.
      WarnTextNumber(columnIndex, kNonFiniteWarned,
                     " holds NaN or infinite values: written as text");
    }
    // A numeric field whose text is no number keeps its text.
  }
  try {
    sheet.SetAsString(columnIndex, CurrentRow(), text, prefetched);
  } catch (const ssruntime::ETemporaryFile& error) {
    // Shared strings past the bound kept in memory go to a temporary file: when that fails, no
    // row can be written any more.
    throw platform::EOutputFile("Cannot write file \"" + FileName() + "\". " + error.what(), EIO);
  }
}

std::string TDirectExcelWriter::CellTextRefusal(const std::string& text) const {
  return FWorkbook != nullptr ? FWorkbook->CellTextRefusal(text) : std::string();
}

void TDirectExcelWriter::WriteNumberCell(int columnIndex, double value) {
  ++FCellsInMemory;
  FCellsChanged = true;
  FWorkbook->GetItems(FCurrentSheetIndex).SetAsFloat(columnIndex, CurrentRow(), value);
}

bool TDirectExcelWriter::TakesNumbers(int columnIndex) const {
  return NumberColumnKind(columnIndex) != 0;
}

std::optional<std::uint64_t> TDirectExcelWriter::CellComing(int columnIndex,
                                                            const std::string& text) {
  if (NumberColumnKind(columnIndex) != 0) return std::nullopt;
  return FWorkbook->PrefetchString(text);
}

void TDirectExcelWriter::SheetFilled() {
  FCellsInMemory = 0;
  // The tables' totals rows go in before the rows go out.
  FitTables();
  if (!FCurrentSheetAdded) return;
  try {
    FWorkbook->WriteOutRows(FCurrentSheetIndex);
  } catch (const std::exception& error) {
    throw platform::EOutputFile("Cannot write file \"" + FileName() + "\". " + error.what(), EIO);
  }
}

void TDirectExcelWriter::EndRow() {
  if (++FCellsInMemory < kCellsPerWriteOut) return;
  FCellsInMemory = 0;
  if (!FCurrentSheetAdded) return;
  try {
    FWorkbook->WriteOutRowsSoFar(FCurrentSheetIndex);
  } catch (const std::exception& error) {
    throw platform::EOutputFile("Cannot write file \"" + FileName() + "\". " + error.what(), EIO);
  }
}

void TDirectExcelWriter::FitTables() {
  const int lastRow = WritesXlsx() ? kXlsxDefaultRecordLimit - 1 : kXlsDefaultRecordLimit - 1;
  FTables->Fit(CurrentRow() - 1, lastRow);
}

void TDirectExcelWriter::WarnTextNumber(int columnIndex, char reason, const char* what) {
  char& warned = FWarnedColumns[static_cast<std::size_t>(columnIndex)];
  if ((warned & reason) != 0) return;
  warned = static_cast<char>(warned | reason);
  LogWriterWarning("Column " + GetFieldNames()[static_cast<std::size_t>(columnIndex)] + what);
}

}  // namespace exporters
