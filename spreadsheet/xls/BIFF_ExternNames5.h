// The external references of an xls workbook: the SUPBOOK books (this workbook's own sheets,
// add-ins, other files) with their EXTERNNAME and CRN records, and the EXTERNSHEET entries
// through which 3-D references of formulas name a book and a range of its sheets.
#pragma once

#include "spreadsheet/core/model/Xc12Manager5.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ssxls {

enum class TSupBookKind : std::uint8_t { Internal, AddIn, External };

// One EXTERNNAME of a supporting book: a name of the other workbook or an add-in function (kind
// 0, with its definition), a DDE link (kind 1) or an OLE link (kind 2). The record goes back as
// read.
class TExtName {
 public:
  static constexpr std::uint16_t kOleBit = 0x0010;
  virtual ~TExtName() = default;
  // The kind the record's options give, read from its data; a record too short raises.
  static std::unique_ptr<TExtName> Read(const std::uint8_t* data, std::size_t length);
  virtual int Kind() const = 0;
  std::uint16_t Options() const { return FOptions; }
  // The name as text (a flagged string in the record).
  const std::string& Name() const { return FName; }
  // The EXTERNNAME record's data.
  const std::vector<std::uint8_t>& Record() const { return FRecord; }

 protected:
  std::uint16_t FOptions = 0;
  std::string FName;
  std::vector<std::uint8_t> FRecord;
};

class TExtNameName : public TExtName {
 public:
  int Kind() const override { return 0; }
  // The formula tokens of the name's definition; empty when the record holds none.
  const std::vector<std::uint8_t>& Definition() const { return FDefinition; }

 private:
  friend class TExtName;
  std::vector<std::uint8_t> FDefinition;
};

class TExtNameDDE : public TExtName {
 public:
  int Kind() const override { return 1; }
};

class TExtNameOLE : public TExtName {
 public:
  int Kind() const override { return 2; }
  std::uint32_t StorageId() const { return FStorageId; }

 private:
  friend class TExtName;
  std::uint32_t FStorageId = 0;
};

// The external names of a book, in record order (formulas count them from 1).
class TExtNameList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TExtName& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // The name of an EXTERNNAME record's data, appended.
  const TExtName& Add(const std::uint8_t* data, std::size_t length);

 private:
  std::vector<std::unique_ptr<TExtName>> FItems;
};

// One CRN: the cached values of a run of cells of a row of another workbook's sheet.
struct TCRN {
  std::uint8_t LastCol = 0;
  std::uint8_t FirstCol = 0;
  std::uint16_t Row = 0;
  std::vector<std::uint8_t> Values;  // the cell values as the record holds them
  // The CRN record's data.
  std::vector<std::uint8_t> Record() const;
};

// The cached cells of one sheet of a book, in record order.
class TCRNList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const TCRN& GetItems(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  // A CRN record's data (at least the 4 bytes of columns and row).
  void Add(const std::uint8_t* data, std::size_t length);

 private:
  std::vector<TCRN> FItems;
};

struct TSupBook {
  TSupBookKind Kind = TSupBookKind::External;
  int SheetCount = 0;
  std::string EncodedName;  // the file name as encoded in the record (UTF-8), external only
  std::vector<std::string> SheetNames;
  std::vector<std::uint8_t> Data;  // the SUPBOOK record as read or made
  TExtNameList ExternNames;
  // The cached cells of each sheet (indexed by sheet).
  std::vector<TCRNList> CachedRows;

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

// The supporting books of a workbook, in record order (EXTERNSHEET entries name them by place).
class TSupBookList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  TSupBook& GetItems(int index) { return FItems.at(static_cast<std::size_t>(index)); }
  const TSupBook& GetItems(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  TSupBook& Last() { return FItems.back(); }
  TSupBook& Add(TSupBook book) { return FItems.emplace_back(std::move(book)); }
  // A book of another workbook with one sheet: the path (a trailing "\" dropped), a directory
  // separator and the file name; its place.
  int AddExternal(const std::string& path, const std::string& file, const std::string& sheet);
  // A book without file name (0x0401 this workbook's sheets, 0x3A01 add-in functions) for that
  // many sheets; its place.
  int AddInternal(int sheetCount, std::uint16_t kindCode);
  void Clear() { FItems.clear(); }
  std::vector<TSupBook>::iterator begin() { return FItems.begin(); }
  std::vector<TSupBook>::iterator end() { return FItems.end(); }
  std::vector<TSupBook>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TSupBook>::const_iterator end() const { return FItems.end(); }

 private:
  std::vector<TSupBook> FItems;
};

// The EXTERNSHEET entries, in record order (3-D references and name references carry their
// place).
class TExtSheetList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TXti& GetItems(int index) { return FItems.at(static_cast<std::size_t>(index)); }
  const TXti& GetItems(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  // The entry appended; its place.
  int Add(int book, int firstSheet, int lastSheet);
  void Clear() { FItems.clear(); }
  // The EXTERNSHEET record's data: the count and the entries.
  std::vector<std::uint8_t> Record() const;
  std::vector<TXti>::iterator begin() { return FItems.begin(); }
  std::vector<TXti>::iterator end() { return FItems.end(); }
  std::vector<TXti>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TXti>::const_iterator end() const { return FItems.end(); }

 private:
  std::vector<TXti> FItems;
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

  int BookCount() const { return FBooks.Count(); }
  const TSupBook& Book(int index) const { return FBooks.GetItems(index); }
  int XtiCount() const { return FXtis.Count(); }
  const TXti& Xti(int index) const { return FXtis.GetItems(index); }
  const TSupBookList& SupBooks() const { return FBooks; }
  const TExtSheetList& ExtSheets() const { return FXtis; }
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

  // Formula lookups by the texts formulas write: path ("C:\\Data\\") and file ("Book1.xls")
  // compare with a book's decoded file name, sheet and name texts without regard to ASCII case.
  // The entry of that sheet of that book; -1 when there is none.
  int FindExtSheet(const std::string& path, const std::string& file,
                   const std::string& sheetName) const;
  // The same, with the book (its SUPBOOK made from path and file), the sheet and the entry
  // added when missing.
  int FindOrAddExtSheet(const std::string& path, const std::string& file,
                        const std::string& sheetName);
  // The 0-based place of the external name among the book's EXTERNNAME records and an entry
  // of that book (added when the book has none); false when the book or name is unknown.
  bool FindExtName(const std::string& fileName, const std::string& name, int& nameIndex,
                   int& entry);
  // The text of the book's EXTERNNAME at index; empty when there is none.
  std::string ExternNameText(int book, int index) const;
  // The first sheet of an entry of this workbook's own sheets; -1 for other books.
  int GetSheetIndex(int entry) const;
  // Entries of this workbook's own sheets follow a sheet inserted at or deleted from that
  // place: later sheets move by one, a deleted sheet becomes 0xFFFF. The book itself (0xFFFE)
  // stays.
  void SheetInserted(int sheet);
  void SheetDeleted(int sheet);

 private:
  TSupBookList FBooks;
  TExtSheetList FXtis;
};

}  // namespace ssxls
