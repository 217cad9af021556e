// The external references of an xls workbook: the SUPBOOK books (this workbook's own sheets,
// add-ins, other files) with their EXTERNNAME and CRN records, and the EXTERNSHEET entries
// through which 3-D references of formulas name a book and a range of its sheets.
#pragma once

#include "spreadsheet/core/model/Xc12Manager5.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ssxls {

enum class TSupBookKind : std::uint8_t { Internal, AddIn, External };

struct TSupBook {
  TSupBookKind Kind = TSupBookKind::External;
  int SheetCount = 0;
  std::string EncodedName;  // the file name as encoded in the record (UTF-8), external only
  std::vector<std::string> SheetNames;
  std::vector<std::uint8_t> Data;                      // the SUPBOOK record as read
  std::vector<std::vector<std::uint8_t>> ExternNames;  // EXTERNNAME records as read
  // The cached cells of each sheet (indexed by sheet): its CRN records as read.
  std::vector<std::vector<std::vector<std::uint8_t>>> CachedRows;

  // The file name decoded: drive or UNC start, directories and the file, joined by "\".
  // Internal and add-in books give empty texts.
  std::string GetFileName() const;
  // As formulas show the book: the directories, then the file between brackets
  // ("C:\Data\[Book1.xls]") when the book has sheets; the file name and "!" when it has none.
  std::string GetDisplayName() const;
};

// One EXTERNSHEET entry: a book and its first and last sheet (0xFFFE: the book itself, 0xFFFF:
// a deleted sheet).
struct TXti {
  int Book = 0;
  int FirstSheet = 0;
  int LastSheet = 0;
};

class TExternalNames : public sscore::TXc12ExternSheets {
 public:
  void Clear();
  // Each takes a record's data; a record too short or with counts beyond its bytes raises.
  void ReadSupBook(const std::uint8_t* data, std::size_t length);
  void AddExternName(const std::uint8_t* data, std::size_t length);
  void ReadExternSheet(const std::uint8_t* data, std::size_t length);
  // The CRN goes to that sheet (numbered by its XCT) of the last book: "No SUPBOOK for CRN"
  // before any book, "Invalid SUPBOOK Sheet Index" for a sheet the book does not have.
  void AddCRN(int sheetIndex, const std::uint8_t* data, std::size_t length);

  int BookCount() const { return static_cast<int>(FBooks.size()); }
  const TSupBook& Book(int index) const { return FBooks.at(static_cast<std::size_t>(index)); }
  int XtiCount() const { return static_cast<int>(FXtis.size()); }
  const TXti& Xti(int index) const { return FXtis.at(static_cast<std::size_t>(index)); }
  // The sheets of this workbook an entry names; false for other books and unknown entries.
  bool ExternSheetRange(int index, int& firstSheet, int& lastSheet) const override;
  // "'C:\Data\[Book1.xls]Sheet1'" for an entry naming a sheet of another workbook.
  std::string ExternBookPrefix(int index) const override;
  // The entry for that book and sheet range, added (with the book's own index) when none
  // matches exactly.
  int FindOrAddXti(int book, int firstSheet, int lastSheet);
  // The entry for sheets of this workbook, with the book of this workbook's own sheets added
  // (for sheetCount sheets) when there is none.
  int FindOrAddInternalXti(int firstSheet, int lastSheet, int sheetCount);
  // The entry of a sheet of an external book given by its encoded file name (ASCII case
  // ignored), the book and the entry added when missing.
  int FindOrAddExtSheet(const std::string& encodedName, const std::string& sheetName);

 private:
  std::vector<TSupBook> FBooks;
  std::vector<TXti> FXtis;
};

}  // namespace ssxls
