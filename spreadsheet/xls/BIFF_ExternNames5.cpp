#include "spreadsheet/xls/BIFF_ExternNames5.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <string_view>

namespace ssxls {

namespace {

constexpr std::uint16_t kInternalBook = 0x0401;  // SUPBOOK code of this workbook's own sheets
constexpr std::uint16_t kAddInBook = 0x3A01;     // SUPBOOK code of add-in functions
constexpr int kSelfSheet = 0xFFFE;

std::uint16_t U16(const std::uint8_t* data) {
  return static_cast<std::uint16_t>(data[0] | data[1] << 8);
}

// A u16 count and a flagged string at pos; pos moves past it. Raises when it runs out.
std::string ReadCountedText(const std::uint8_t* data, std::size_t length, std::size_t& pos) {
  if (pos + 3 > length) throw ESpreadsheetXls("SUPBOOK text runs past the record");
  const int count = U16(data + pos);
  const bool wide = (data[pos + 2] & 1) != 0;
  const std::size_t bytes = 3 + static_cast<std::size_t>(count) * (wide ? 2 : 1);
  if (pos + bytes > length) throw ESpreadsheetXls("SUPBOOK text runs past the record");
  std::string text = ssruntime::FlaggedCharsToStr(data + pos + 2, length - pos - 2, count);
  pos += bytes;
  return text;
}

// External-book and external-sheet names compare without regard to ASCII case only.
bool SameAsciiIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t at = 0; at < left.size(); ++at) {
    char a = left[at], b = right[at];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// The parts of an encoded file name: a drive ("C:\\") or UNC start, directories, and the file.
struct TBookPath {
  std::string Start;
  std::vector<std::string> Parts;  // directories, the last one the file
};

TBookPath SplitEncodedName(std::string_view name) {
  TBookPath path;
  std::size_t at = 0;
  if (name.size() >= 2 && static_cast<unsigned char>(name[0]) <= 0x02) at = 1;
  std::string current;
  for (; at < name.size(); ++at) {
    const auto code = static_cast<unsigned char>(name[at]);
    if (code == 0x01 && at + 1 < name.size()) {
      ++at;
      path.Start = name[at] == '@' ? std::string("\\\\") : std::string(1, name[at]) + ":\\";
    } else if (code == 0x02 || code == 0x03) {
      if (!current.empty()) path.Parts.push_back(std::move(current));
      current.clear();
    } else if (code == 0x04) {
      path.Parts.push_back("..");
    } else if (code >= 0x05 && code <= 0x08) {
      continue;
    } else {
      current += name[at];
    }
  }
  if (!current.empty()) path.Parts.push_back(std::move(current));
  return path;
}

std::string JoinDirectories(const TBookPath& path, std::size_t count) {
  std::string text = path.Start;
  for (std::size_t index = 0; index < count; ++index) text += path.Parts[index] + "\\";
  return text;
}

}  // namespace

std::string TSupBook::GetFileName() const {
  if (Kind != TSupBookKind::External) return {};
  const TBookPath path = SplitEncodedName(EncodedName);
  if (path.Parts.empty()) return path.Start;
  return JoinDirectories(path, path.Parts.size() - 1) + path.Parts.back();
}

std::string TSupBook::GetDisplayName() const {
  if (Kind != TSupBookKind::External) return {};
  const TBookPath path = SplitEncodedName(EncodedName);
  if (SheetCount == 0 || path.Parts.empty()) return GetFileName() + "!";
  return JoinDirectories(path, path.Parts.size() - 1) + "[" + path.Parts.back() + "]";
}

void TExternalNames::Clear() {
  FBooks.clear();
  FXtis.clear();
}

void TExternalNames::ReadSupBook(const std::uint8_t* data, std::size_t length) {
  if (length < 4) throw ESpreadsheetXls("SUPBOOK record is shorter than 4 bytes");
  TSupBook book;
  book.Data.assign(data, data + length);
  book.SheetCount = U16(data);
  const std::uint16_t code = U16(data + 2);
  if (code == kInternalBook && length == 4) {
    book.Kind = TSupBookKind::Internal;
  } else if (code == kAddInBook && length == 4) {
    book.Kind = TSupBookKind::AddIn;
  } else {
    std::size_t pos = 2;
    book.EncodedName = ReadCountedText(data, length, pos);
    // Each sheet name takes at least 3 bytes: a count larger than the rest is refused.
    if (static_cast<std::size_t>(book.SheetCount) * 3 > length - pos)
      throw ESpreadsheetXls("SUPBOOK announces " + std::to_string(book.SheetCount) + " sheets in " +
                            std::to_string(length - pos) + " bytes");
    for (int sheet = 0; sheet < book.SheetCount; ++sheet)
      book.SheetNames.push_back(ReadCountedText(data, length, pos));
  }
  FBooks.push_back(std::move(book));
}

void TExternalNames::AddExternName(const std::uint8_t* data, std::size_t length) {
  if (FBooks.empty()) throw ESpreadsheetXls("No SUPBOOK for EXTERNNAME");
  FBooks.back().ExternNames.emplace_back(data, data + length);
}

void TExternalNames::ReadExternSheet(const std::uint8_t* data, std::size_t length) {
  if (length < 2) throw ESpreadsheetXls("EXTERNSHEET record is shorter than 2 bytes");
  const std::size_t count = U16(data);
  if (2 + count * 6 > length)
    throw ESpreadsheetXls("EXTERNSHEET announces " + std::to_string(count) + " entries in " +
                          std::to_string(length) + " bytes");
  FXtis.clear();
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint8_t* entry = data + 2 + index * 6;
    FXtis.push_back({U16(entry), U16(entry + 2), U16(entry + 4)});
  }
}

void TExternalNames::AddCRN(int sheetIndex, const std::uint8_t* data, std::size_t length) {
  if (FBooks.empty()) throw ESpreadsheetXls("No SUPBOOK for CRN");
  TSupBook& book = FBooks.back();
  if (sheetIndex < 0 || sheetIndex >= book.SheetCount)
    throw ESpreadsheetXls("Invalid SUPBOOK Sheet Index");
  // Last and first column, row, then the values.
  if (length < 4) throw ESpreadsheetXls("CRN record is shorter than 4 bytes");
  if (book.CachedRows.size() <= static_cast<std::size_t>(sheetIndex))
    book.CachedRows.resize(static_cast<std::size_t>(sheetIndex) + 1);
  book.CachedRows[static_cast<std::size_t>(sheetIndex)].emplace_back(data, data + length);
}

bool TExternalNames::ExternSheetRange(int index, int& firstSheet, int& lastSheet) const {
  if (index < 0 || index >= XtiCount()) return false;
  const TXti& xti = FXtis[static_cast<std::size_t>(index)];
  if (xti.Book < 0 || xti.Book >= BookCount()) return false;
  if (FBooks[static_cast<std::size_t>(xti.Book)].Kind != TSupBookKind::Internal) return false;
  firstSheet = xti.FirstSheet;
  lastSheet = xti.LastSheet;
  return true;
}

std::string TExternalNames::ExternBookPrefix(int index) const {
  if (index < 0 || index >= XtiCount()) return {};
  const TXti& xti = FXtis[static_cast<std::size_t>(index)];
  if (xti.Book < 0 || xti.Book >= BookCount()) return {};
  const TSupBook& book = FBooks[static_cast<std::size_t>(xti.Book)];
  if (book.Kind != TSupBookKind::External) return {};
  if (xti.FirstSheet < 0 || xti.FirstSheet >= static_cast<int>(book.SheetNames.size())) return {};
  std::string sheets = book.SheetNames[static_cast<std::size_t>(xti.FirstSheet)];
  if (xti.LastSheet != xti.FirstSheet && xti.LastSheet >= 0 &&
      xti.LastSheet < static_cast<int>(book.SheetNames.size()))
    sheets += ":" + book.SheetNames[static_cast<std::size_t>(xti.LastSheet)];
  std::string text = book.GetDisplayName() + sheets;
  std::string quoted = "'";
  for (const char letter : text)
    quoted += letter == '\'' ? std::string("''") : std::string(1, letter);
  return quoted + "'";
}

int TExternalNames::FindOrAddXti(int book, int firstSheet, int lastSheet) {
  for (int index = 0; index < XtiCount(); ++index) {
    const TXti& xti = FXtis[static_cast<std::size_t>(index)];
    if (xti.Book == book && xti.FirstSheet == firstSheet && xti.LastSheet == lastSheet)
      return index;
  }
  FXtis.push_back({book, firstSheet, lastSheet});
  return XtiCount() - 1;
}

int TExternalNames::FindOrAddInternalXti(int firstSheet, int lastSheet, int sheetCount) {
  for (int book = 0; book < BookCount(); ++book)
    if (FBooks[static_cast<std::size_t>(book)].Kind == TSupBookKind::Internal)
      return FindOrAddXti(book, firstSheet, lastSheet);
  TSupBook& added = FBooks.emplace_back();
  added.Kind = TSupBookKind::Internal;
  added.SheetCount = sheetCount;
  added.Data = {static_cast<std::uint8_t>(sheetCount & 0xFF),
                static_cast<std::uint8_t>(sheetCount >> 8), kInternalBook & 0xFF,
                kInternalBook >> 8};
  return FindOrAddXti(BookCount() - 1, firstSheet, lastSheet);
}

int TExternalNames::FindOrAddExtSheet(const std::string& encodedName,
                                      const std::string& sheetName) {
  for (int book = 0; book < BookCount(); ++book) {
    TSupBook& entry = FBooks[static_cast<std::size_t>(book)];
    if (entry.Kind != TSupBookKind::External ||
        !SameAsciiIgnoringCase(entry.EncodedName, encodedName))
      continue;
    for (std::size_t sheet = 0; sheet < entry.SheetNames.size(); ++sheet) {
      if (SameAsciiIgnoringCase(entry.SheetNames[sheet], sheetName))
        return FindOrAddXti(book, static_cast<int>(sheet), static_cast<int>(sheet));
    }
    entry.SheetNames.push_back(sheetName);
    entry.SheetCount = static_cast<int>(entry.SheetNames.size());
    const int sheet = entry.SheetCount - 1;
    return FindOrAddXti(book, sheet, sheet);
  }
  TSupBook& added = FBooks.emplace_back();
  added.EncodedName = encodedName;
  added.SheetNames.push_back(sheetName);
  added.SheetCount = 1;
  return FindOrAddXti(BookCount() - 1, 0, 0);
}

}  // namespace ssxls
