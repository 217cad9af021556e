/*
 * Keeps a workbook's table of references to sheets and names, its own and those of other books, in
 * the layout of the BIFF8 SUPBOOK, EXTERNNAME, CRN and EXTERNSHEET records. Records are read in
 * file order: a SUPBOOK opens a book, and the names and cached rows that follow attach to the last
 * book added. EXTERNSHEET entries then point at books by index and hold a first and last sheet.
 * Lookups return the index of an entry and append one when none fits, so existing indexes stay
 * valid. Encoded file names are decoded for comparison and display.
 */
#include "spreadsheet/xls/BIFF_ExternNames5.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <string_view>

namespace ssxls {

namespace {

// Both codes stand where an external book has the length of its name, so ReadSupBook also tests
// the record length before it believes them.
constexpr std::uint16_t kInternalBook = 0x0401;  // SUPBOOK code of this workbook's own sheets
constexpr std::uint16_t kAddInBook = 0x3A01;     // SUPBOOK code of add-in functions
// Sheet value for entries that mean the book as a whole. FindExtName writes it for names when
// their book has no entry yet.
constexpr int kSelfSheet = 0xFFFE;

// Little-endian: the bytes 01 04 give 0x0401. The caller must have checked that two bytes are
// there.
std::uint16_t U16(const std::uint8_t* data) {
  return static_cast<std::uint16_t>(data[0] | data[1] << 8);
}

// A u16 count and a flagged string at pos; pos moves past it. Raises when it runs out.
std::string ReadCountedText(const std::uint8_t* data, std::size_t length, std::size_t& pos) {
  // Three bytes are the least a text can take: the count and the flag byte. An empty string still
  // has both.
  if (pos + 3 > length) throw ESpreadsheetXls("SUPBOOK text runs past the record");
  const int count = U16(data + pos);
  // Bit 0 of the flag byte tells two-byte characters from one-byte ones. A count of 3 thus takes 3
  // + 3 = 6 bytes when narrow and 3 + 6 = 9 when wide.
  const bool wide = (data[pos + 2] & 1) != 0;
  const std::size_t bytes = 3 + static_cast<std::size_t>(count) * (wide ? 2 : 1);
  if (pos + bytes > length) throw ESpreadsheetXls("SUPBOOK text runs past the record");
  // The pointer starts at the flag byte, not at the first character, because the helper reads the
  // width from it.
  std::string text = ssruntime::FlaggedCharsToStr(data + pos + 2, length - pos - 2, count);
  pos += bytes;
  return text;
}

// External-book and external-sheet names compare without regard to ASCII case only.
bool SameAsciiIgnoringCase(std::string_view left, std::string_view right) {
  // Sizes are compared in bytes. Letters outside a to z must match exactly, so an accented letter
  // in the other case makes the names differ.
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

// Undoes EncodeBookPath. The bytes 01 01 'C' "docs" 03 "book.xls" give the start "C:\" and the
// parts "docs" and "book.xls"; with '@' in place of the drive letter the start is two backslashes
// and the server becomes the first part.
TBookPath SplitEncodedName(std::string_view name) {
  TBookPath path;
  std::size_t at = 0;
  // Skips the leading encoding mark. Without this step the mark would be taken for the drive code
  // in the loop, which is the same value 0x01.
  if (name.size() >= 2 && static_cast<unsigned char>(name[0]) <= 0x02) at = 1;
  std::string current;
  for (; at < name.size(); ++at) {
    const auto code = static_cast<unsigned char>(name[at]);
    if (code == 0x01 && at + 1 < name.size()) {
      ++at;
      path.Start = name[at] == '@' ? std::string("\\\\") : std::string(1, name[at]) + ":\\";
    } else if (code == 0x02 || code == 0x03) {
      // An empty part is dropped, so two separators in a row add no empty directory.
      if (!current.empty()) path.Parts.push_back(std::move(current));
      current.clear();
    } else if (code == 0x04) {
      // The parent code stands for a whole directory and has no separator after it, so it is
      // pushed at once.
      path.Parts.push_back("..");
    } else if (code >= 0x05 && code <= 0x08) {
      continue;
    } else {
      current += name[at];
    }
  }
  // The file name has no separator behind it and is still in current when the loop ends.
  if (!current.empty()) path.Parts.push_back(std::move(current));
  return path;
}

// Each directory gets a closing backslash, so a file name can be appended directly. count must not
// exceed the number of parts; callers pass one less to leave out the file.
std::string JoinDirectories(const TBookPath& path, std::size_t count) {
  std::string text = path.Start;
  for (std::size_t index = 0; index < count; ++index) text += path.Parts[index] + "\\";
  return text;
}

// The SUPBOOK record of an external book from its encoded name and sheet names.
void EncodeBookData(TSupBook& book) {
  std::vector<std::uint8_t>& data = book.Data;
  data.clear();
  const auto word = [&](std::size_t value) {
    data.push_back(static_cast<std::uint8_t>(value));
    data.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  const auto text = [&](const std::string& utf8) {
    const std::u16string units = platform::Utf8ToUtf16(utf8);
    word(units.size());
    // The flag is always the wide one, whatever the text holds. The sheet name "A" becomes 01 00
    // 01 41 00: one unit, the flag, then the unit low byte first.
    data.push_back(0x01);
    for (char16_t unit : units) word(unit);
  };
  word(book.SheetNames.size());
  text(book.EncodedName);
  for (const std::string& sheet : book.SheetNames) text(sheet);
}

// Gives a path the same form as JoinDirectories, so path plus file can be compared with
// GetFileName. An empty path stays empty, which leaves the bare file name.
std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

// Internal and add-in books have no file, so they give an empty string.
std::string TSupBook::GetFileName() const {
  if (Kind != TSupBookKind::External) return {};
  const TBookPath path = SplitEncodedName(EncodedName);
  if (path.Parts.empty()) return path.Start;
  return JoinDirectories(path, path.Parts.size() - 1) + path.Parts.back();
}

// With sheets the file is bracketed, as in C:\docs\[book.xls], ready for a sheet name to follow. A
// book without sheets gives C:\docs\book.xls! instead, ready for a defined name.
std::string TSupBook::GetDisplayName() const {
  if (Kind != TSupBookKind::External) return {};
  const TBookPath path = SplitEncodedName(EncodedName);
  if (SheetCount == 0 || path.Parts.empty()) return GetFileName() + "!";
  return JoinDirectories(path, path.Parts.size() - 1) + "[" + path.Parts.back() + "]";
}

// Both lists go together, because the entries in FXtis hold indexes into FBooks.
void TExternalNames::Clear() {
  FBooks.Clear();
  FXtis.Clear();
}

void TExternalNames::ReadSupBook(const std::uint8_t* data, std::size_t length) {
  if (length < 4) throw ESpreadsheetXls("SUPBOOK record is shorter than 4 bytes");
  TSupBook book;
  // The raw record is kept beside the decoded fields. It is rebuilt only when a sheet is added to
  // the book.
  book.Data.assign(data, data + length);
  book.SheetCount = U16(data);
  const std::uint16_t code = U16(data + 2);
  // An external book whose name has 0x0401 characters would carry the same word here, but could
  // not fit in 4 bytes, so the length settles the case.
  if (code == kInternalBook && length == 4) {
    book.Kind = TSupBookKind::Internal;
  } else if (code == kAddInBook && length == 4) {
    book.Kind = TSupBookKind::AddIn;
  } else {
    // The word just tested as a code is the character count of the book name, so reading starts at
    // it again. Kind is not assigned in this branch and keeps its initial value.
    std::size_t pos = 2;
    book.EncodedName = ReadCountedText(data, length, pos);
    // Each sheet name takes at least 3 bytes: a count larger than the rest is refused.
    if (static_cast<std::size_t>(book.SheetCount) * 3 > length - pos)
      throw ESpreadsheetXls("SUPBOOK announces " + std::to_string(book.SheetCount) + " sheets in " +
                            std::to_string(length - pos) + " bytes");
    for (int sheet = 0; sheet < book.SheetCount; ++sheet)
      book.SheetNames.push_back(ReadCountedText(data, length, pos));
  }
  // Added only after everything was read, so a record that raises leaves the list as it was.
  FBooks.Add(std::move(book));
}

void TExternalNames::AddExternName(const std::uint8_t* data, std::size_t length) {
  // The record does not say which book it belongs to; it goes to the latest one. Names must
  // therefore arrive after their own SUPBOOK and before the next.
  if (FBooks.Empty()) throw ESpreadsheetXls("No SUPBOOK for EXTERNNAME");
  static_cast<void>(FBooks.Last().ExternNames.Add(data, length));
}

void TExternalNames::ReadExternSheet(const std::uint8_t* data, std::size_t length) {
  if (length < 2) throw ESpreadsheetXls("EXTERNSHEET record is shorter than 2 bytes");
  const std::size_t count = U16(data);
  // Checked before the old entries are cleared, so a short record raises without losing them.
  // Three entries need 2 + 18 = 20 bytes; bytes beyond the announced count are ignored.
  if (2 + count * 6 > length)
    throw ESpreadsheetXls("EXTERNSHEET announces " + std::to_string(count) + " entries in " +
                          std::to_string(length) + " bytes");
  FXtis.Clear();
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint8_t* entry = data + 2 + index * 6;
    // Order matters: formula tokens store the position of an entry in this list.
    FXtis.Add(U16(entry), U16(entry + 2), U16(entry + 4));
  }
}

void TExternalNames::AddCRN(int sheetIndex, const std::uint8_t* data, std::size_t length) {
  if (FBooks.Empty()) throw ESpreadsheetXls("No SUPBOOK for CRN");
  TSupBook& book = FBooks.Last();
  if (sheetIndex < 0 || sheetIndex >= book.SheetCount)
    throw ESpreadsheetXls("Invalid SUPBOOK Sheet Index");
  // Grows only as far as the sheet in use, so CachedRows can be shorter than SheetCount and sheets
  // that were passed over have empty lists.
  if (book.CachedRows.size() <= static_cast<std::size_t>(sheetIndex))
    book.CachedRows.resize(static_cast<std::size_t>(sheetIndex) + 1);
  book.CachedRows[static_cast<std::size_t>(sheetIndex)].Add(data, length);
}

// False for a bad index and for entries of external or add-in books; the two outputs are then left
// untouched. The values are handed out as stored, so 0xFFFE and 0xFFFF can come back as sheet
// numbers.
bool TExternalNames::ExternSheetRange(int index, int& firstSheet, int& lastSheet) const {
  if (index < 0 || index >= XtiCount()) return false;
  const TXti& xti = FXtis.GetItems(index);
  if (xti.Book < 0 || xti.Book >= BookCount()) return false;
  if (FBooks.GetItems(xti.Book).Kind != TSupBookKind::Internal) return false;
  firstSheet = xti.FirstSheet;
  lastSheet = xti.LastSheet;
  return true;
}

std::string TExternalNames::ExternBookPrefix(int index) const {
  if (index < 0 || index >= XtiCount()) return {};
  const TXti& xti = FXtis.GetItems(index);
  if (xti.Book < 0 || xti.Book >= BookCount()) return {};
  const TSupBook& book = FBooks.GetItems(xti.Book);
  if (book.Kind != TSupBookKind::External) return {};
  // Also turns away the special values 0xFFFE and 0xFFFF, which name no sheet of the book.
  if (xti.FirstSheet < 0 || xti.FirstSheet >= static_cast<int>(book.SheetNames.size())) return {};
  std::string sheets = book.SheetNames[static_cast<std::size_t>(xti.FirstSheet)];
  // A last sheet outside the list is left out, and the prefix then names the first sheet alone.
  if (xti.LastSheet != xti.FirstSheet && xti.LastSheet >= 0 &&
      xti.LastSheet < static_cast<int>(book.SheetNames.size()))
    sheets += ":" + book.SheetNames[static_cast<std::size_t>(xti.LastSheet)];
  std::string text = book.GetDisplayName() + sheets;
  // Quoted whether needed or not, with inner quotes doubled: sheet It's of book.xls gives
  // '[book.xls]It''s'. The closing '!' is left to the caller.
  std::string quoted = "'";
  for (const char letter : text)
    quoted += letter == '\'' ? std::string("''") : std::string(1, letter);
  return quoted + "'";
}

// Reuses only an entry equal in all three values, so a range 0 to 2 does not serve a request for
// sheet 0 alone.
int TExternalNames::FindOrAddXti(int book, int firstSheet, int lastSheet) {
  for (int index = 0; index < XtiCount(); ++index) {
    const TXti& xti = FXtis.GetItems(index);
    if (xti.Book == book && xti.FirstSheet == firstSheet && xti.LastSheet == lastSheet)
      return index;
  }
  return FXtis.Add(book, firstSheet, lastSheet);
}

// sheetCount matters only when no internal book exists yet; otherwise the count in the present
// book stays.
int TExternalNames::FindOrAddInternalXti(int firstSheet, int lastSheet, int sheetCount) {
  for (int book = 0; book < BookCount(); ++book)
    if (FBooks.GetItems(book).Kind == TSupBookKind::Internal)
      return FindOrAddXti(book, firstSheet, lastSheet);
  return FindOrAddXti(FBooks.AddInternal(sheetCount, kInternalBook), firstSheet, lastSheet);
}

int TExternalNames::FindOrAddExtSheet(const std::string& encodedName,
                                      const std::string& sheetName) {
  for (int book = 0; book < BookCount(); ++book) {
    TSupBook& entry = FBooks.GetItems(book);
    if (entry.Kind != TSupBookKind::External ||
        !SameAsciiIgnoringCase(entry.EncodedName, encodedName))
      continue;
    for (std::size_t sheet = 0; sheet < entry.SheetNames.size(); ++sheet) {
      if (SameAsciiIgnoringCase(entry.SheetNames[sheet], sheetName))
        return FindOrAddXti(book, static_cast<int>(sheet), static_cast<int>(sheet));
    }
    // Appended at the end, so sheet indexes held by existing entries keep their meaning.
    entry.SheetNames.push_back(sheetName);
    entry.SheetCount = static_cast<int>(entry.SheetNames.size());
    EncodeBookData(entry);
    const int sheet = entry.SheetCount - 1;
    return FindOrAddXti(book, sheet, sheet);
  }
  TSupBook& added = FBooks.Add(TSupBook());
  added.EncodedName = encodedName;
  added.SheetNames.push_back(sheetName);
  added.SheetCount = 1;
  EncodeBookData(added);
  return FindOrAddXti(BookCount() - 1, 0, 0);
}

int TExternalNames::FindExtSheet(const std::string& path, const std::string& file,
                                 const std::string& sheetName) const {
  const std::string wanted = WithBackslash(path) + file;
  for (int index = 0; index < XtiCount(); ++index) {
    const TXti& xti = FXtis.GetItems(index);
    if (xti.Book < 0 || xti.Book >= BookCount()) continue;
    const TSupBook& book = FBooks.GetItems(xti.Book);
    // Only entries for a single sheet qualify; a range that begins with the wanted sheet does not.
    if (book.Kind != TSupBookKind::External || xti.FirstSheet != xti.LastSheet ||
        xti.FirstSheet < 0 || xti.FirstSheet >= static_cast<int>(book.SheetNames.size()) ||
        !SameAsciiIgnoringCase(book.GetFileName(), wanted) ||
        !SameAsciiIgnoringCase(book.SheetNames[static_cast<std::size_t>(xti.FirstSheet)],
                               sheetName))
      continue;
    return index;
  }
  return -1;
}

int TExternalNames::FindOrAddExtSheet(const std::string& path, const std::string& file,
                                      const std::string& sheetName) {
  const int found = FindExtSheet(path, file, sheetName);
  if (found >= 0) return found;
  const std::string wanted = WithBackslash(path) + file;
  // Reached when the book may be known but has no entry for this sheet. Passing on the encoded
  // name the book already has, instead of encoding path and file anew, lets the other overload
  // find a book whose encoding differs though its decoded name is the same.
  for (const TSupBook& book : FBooks)
    if (book.Kind == TSupBookKind::External && SameAsciiIgnoringCase(book.GetFileName(), wanted))
      return FindOrAddExtSheet(book.EncodedName, sheetName);
  return FindOrAddXti(FBooks.AddExternal(path, file, sheetName), 0, 0);
}

// nameIndex is 0-based within the book. The search goes on to later books of the same file name
// when one lacks the name, and both outputs stay untouched when nothing is found.
bool TExternalNames::FindExtName(const std::string& fileName, const std::string& name,
                                 int& nameIndex, int& entry) {
  for (int book = 0; book < BookCount(); ++book) {
    const TSupBook& supBook = FBooks.GetItems(book);
    if (supBook.Kind != TSupBookKind::External ||
        !SameAsciiIgnoringCase(supBook.GetFileName(), fileName))
      continue;
    for (int index = 0; index < supBook.ExternNames.Count(); ++index) {
      if (!SameAsciiIgnoringCase(ExternNameText(book, index), name)) continue;
      nameIndex = index;
      entry = -1;
      // Any entry of the book will do, whatever its sheets, since only the book is looked at here.
      for (int at = 0; at < XtiCount() && entry < 0; ++at)
        if (FXtis.GetItems(at).Book == book) entry = at;
      if (entry < 0) entry = FindOrAddXti(book, kSelfSheet, kSelfSheet);
      return true;
    }
  }
  return false;
}

std::string TExternalNames::ExternNameText(int book, int index) const {
  if (book < 0 || book >= BookCount()) return {};
  const TExtNameList& names = FBooks.GetItems(book).ExternNames;
  if (index < 0 || index >= names.Count()) return {};
  return names.GetItems(index).Name();
}

// --- Typed lists ------------------------------------------------------------------------------

// Options, two words (the OLE storage id), the character count (byte 6) and the flagged
// characters; a name then has its definition's size and tokens. A record that does not hold
// what it announces keeps its data and an empty name.
std::unique_ptr<TExtName> TExtName::Read(const std::uint8_t* data, std::size_t length) {
  const std::uint16_t options = length >= 2 ? U16(data) : 0;
  std::unique_ptr<TExtName> name;
  // Typed views of the object that name owns. They let the later steps fill fields of one derived
  // class without a cast, and stay null for the other kinds.
  TExtNameName* plain = nullptr;
  TExtNameOLE* ole = nullptr;
  if (options <= 1) {
    auto made = std::make_unique<TExtNameName>();
    plain = made.get();
    name = std::move(made);
  } else if ((options & kOleBit) != 0) {
    auto made = std::make_unique<TExtNameOLE>();
    ole = made.get();
    name = std::move(made);
  } else {
    name = std::make_unique<TExtNameDDE>();
  }
  name->FOptions = options;
  name->FRecord.assign(data, data + length);
  if (ole != nullptr && length >= 6)
    ole->FStorageId =
        static_cast<std::uint32_t>(U16(data + 2)) | static_cast<std::uint32_t>(U16(data + 4)) << 16;
  if (length < 8) return name;
  const std::size_t count = data[6];
  const std::size_t bytes = count * ((data[7] & 1) != 0 ? 2 : 1);
  if (8 + bytes > length) return name;
  name->FName = ssruntime::FlaggedCharsToStr(data + 7, length - 7, static_cast<int>(count));
  // For a narrow name of 4 characters this is 12: the definition size is at bytes 12 and 13 and
  // its tokens start at 14. When the size runs past the record, the name is kept and the
  // definition stays empty.
  const std::size_t after = 8 + bytes;
  if (plain != nullptr && after + 2 <= length) {
    const std::size_t size = U16(data + after);
    if (after + 2 + size <= length)
      plain->FDefinition.assign(data + after + 2, data + after + 2 + size);
  }
  return name;
}

const TExtName& TExtNameList::Add(const std::uint8_t* data, std::size_t length) {
  // Returns the item itself and not the pointer in the list.
  return *FItems.emplace_back(TExtName::Read(data, length));
}

std::vector<std::uint8_t> TCRN::Record() const {
  // The last column comes before the first, the same order in which TCRNList::Add reads them.
  std::vector<std::uint8_t> data = {LastCol, FirstCol, static_cast<std::uint8_t>(Row),
                                    static_cast<std::uint8_t>(Row >> 8)};
  data.insert(data.end(), Values.begin(), Values.end());
  return data;
}

void TCRNList::Add(const std::uint8_t* data, std::size_t length) {
  if (length < 4) throw ESpreadsheetXls("CRN record is shorter than 4 bytes");
  TCRN& crn = FItems.emplace_back();
  crn.LastCol = data[0];
  crn.FirstCol = data[1];
  crn.Row = U16(data + 2);
  // The cell values are kept as raw bytes, so Record can write them back unchanged.
  crn.Values.assign(data + 4, data + length);
}

namespace {

// The file name as the SUPBOOK record encodes it: the encoding mark, the drive (or "@" and the
// server of a UNC path), each directory followed by a separator code ("..": its own code), then
// the file. Readers that find no encoding mark take every character as it is.
std::string EncodeBookPath(const std::string& path, const std::string& file) {
  std::string rest = path;
  std::string encoded = "\x01";
  if (rest.size() >= 2 && rest[1] == ':') {
    encoded += std::string("\x01") + rest[0];
    rest.erase(0, 2);
  } else if (rest.rfind("\\\\", 0) == 0) {
    encoded += "\x01@";
    rest.erase(0, 2);
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    // Without a further backslash, find returns npos and min cuts it to the end of the text. start
    // then moves one past the size, which ends the loop.
    const std::size_t end = std::min(rest.find('\\', start), rest.size());
    const std::string part = rest.substr(start, end - start);
    if (part == "..")
      encoded += '\x04';
    else if (!part.empty())
      encoded += part + '\x03';
    start = end + 1;
  }
  return encoded + file;
}

}  // namespace

int TSupBookList::AddExternal(const std::string& path, const std::string& file,
                              const std::string& sheet) {
  TSupBook& added = Add(TSupBook());
  added.EncodedName = EncodeBookPath(path, file);
  added.SheetNames.push_back(sheet);
  added.SheetCount = 1;
  EncodeBookData(added);
  return Count() - 1;
}

// Builds the 4-byte form that ReadSupBook recognizes: 3 sheets with code 0x0401 give 03 00 01 04.
int TSupBookList::AddInternal(int sheetCount, std::uint16_t kindCode) {
  TSupBook& added = Add(TSupBook());
  added.Kind = kindCode == kAddInBook ? TSupBookKind::AddIn : TSupBookKind::Internal;
  added.SheetCount = sheetCount;
  added.Data = {static_cast<std::uint8_t>(sheetCount & 0xFF),
                static_cast<std::uint8_t>(sheetCount >> 8), static_cast<std::uint8_t>(kindCode),
                static_cast<std::uint8_t>(kindCode >> 8)};
  return Count() - 1;
}

int TExtSheetList::Add(int book, int firstSheet, int lastSheet) {
  FItems.push_back({book, firstSheet, lastSheet});
  return Count() - 1;
}

// The inverse of ReadExternSheet: a count word, then 6 bytes for each entry, in list order.
std::vector<std::uint8_t> TExtSheetList::Record() const {
  std::vector<std::uint8_t> data;
  const auto word = [&](int value) {
    data.push_back(static_cast<std::uint8_t>(value));
    data.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  word(Count());
  for (const TXti& xti : FItems) {
    word(xti.Book);
    word(xti.FirstSheet);
    word(xti.LastSheet);
  }
  return data;
}

// Gives the first sheet of a range. -1 means no entry of an internal book, while the special
// values 0xFFFE and 0xFFFF are returned as they are.
int TExternalNames::GetSheetIndex(int entry) const {
  int first = 0, last = 0;
  return ExternSheetRange(entry, first, last) ? first : -1;
}

void TExternalNames::SheetInserted(int sheet) {
  constexpr int kSpecial = 0xF000;  // 0xFFFE the book itself, 0xFFFF a deleted sheet
  for (TXti& xti : FXtis) {
    // Entries of other books are passed over, since their sheet numbers count sheets of another
    // file. An insertion at 2 moves a single-sheet entry from 2 to 3 and leaves one on sheet 1
    // alone.
    if (xti.Book < 0 || xti.Book >= BookCount() ||
        FBooks.GetItems(xti.Book).Kind != TSupBookKind::Internal || xti.FirstSheet < sheet)
      continue;
    if (xti.FirstSheet < kSpecial) ++xti.FirstSheet;
    if (xti.LastSheet >= sheet && xti.LastSheet < kSpecial) ++xti.LastSheet;
  }
}

void TExternalNames::SheetDeleted(int sheet) {
  constexpr int kSpecial = 0xF000;
  constexpr int kDeleted = 0xFFFF;
  // Deleting sheet 2 turns 2 into 0xFFFF and 3 into 2, while 0xFFFE stays. The entry itself
  // remains in the list, because removing it would shift the indexes that formulas hold.
  const auto follow = [&](int& value) {
    if (value == sheet)
      value = kDeleted;
    else if (value > sheet && value < kSpecial)
      --value;
  };
  for (TXti& xti : FXtis) {
    if (xti.Book < 0 || xti.Book >= BookCount() ||
        FBooks.GetItems(xti.Book).Kind != TSupBookKind::Internal || xti.FirstSheet < sheet ||
        xti.FirstSheet >= kSpecial)
      continue;
    follow(xti.FirstSheet);
    follow(xti.LastSheet);
  }
}

}  // namespace ssxls
