// Record lists of an xls workbook: one for the workbook globals and one per sheet. Records the
// engine does not regenerate stay as raw bytes in their places. Each list starts from a default
// list that fixes the order of the records a workbook must have, with placeholders for the
// blocks the writer generates; records stored from a file take the places of their defaults,
// so a file read and written again keeps its record order and gains only what it lacked.
#pragma once

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ssxls {

class TXLSStream;

// "Excpected default record %.4X not found." with the id (the spelling is that of the message
// users and logs have always seen).
std::string DefaultNotFoundMessage(std::uint16_t id);

// One stored record: its id and data (the length is the data's size, at most 65,535).
struct TBIFFRecord {
  std::uint16_t Id = 0;
  std::vector<std::uint8_t> Data;
  std::uint16_t Length() const { return static_cast<std::uint16_t>(Data.size()); }
  // u16 value at a byte offset of the data (0 when the data is shorter).
  std::uint16_t Word(std::size_t offset) const;
  void SetWord(std::size_t offset, std::uint16_t value);
};

// An ordered list that owns its records. Records keep their addresses while they live, so a
// pointer to one stays valid when the list grows or a record moves between lists.
class TBaseRecordStorage {
 public:
  TBaseRecordStorage() = default;
  virtual ~TBaseRecordStorage() = default;
  TBaseRecordStorage(const TBaseRecordStorage&) = delete;
  TBaseRecordStorage& operator=(const TBaseRecordStorage&) = delete;

  std::size_t Count() const { return FItems.size(); }
  TBIFFRecord& GetItems(std::size_t index) const { return *FItems.at(index); }
  void SetItems(std::size_t index, std::unique_ptr<TBIFFRecord> record);

  // Appends a record holding a copy of length bytes of data (zeros when data is nullptr).
  TBIFFRecord& Add(std::uint16_t id, std::uint16_t length, const void* data);
  TBIFFRecord& Append(std::unique_ptr<TBIFFRecord> record);
  // Index of the first record with that id, -1 when none.
  int IndexOfId(std::uint16_t id) const;
  // Header and data through TXLSStream::Write.
  void WriteRecord(std::size_t index, TXLSStream& stream) const;
  virtual void WriteToStream(TXLSStream& stream) const;
  // Sum of (length + 4) over the records.
  std::size_t TotalSize() const;
  // The record's data becomes length bytes copied from data; returns the record.
  TBIFFRecord& ReplaceData(std::size_t index, std::uint16_t length, const void* data);
  // Appends copies of every record to destination.
  void CopyTo(TBaseRecordStorage& destination) const;
  virtual void Clear();

 protected:
  std::vector<std::unique_ptr<TBIFFRecord>> FItems;
};

// A record list with defaults. The default list holds the records not yet moved into the list;
// a moved default leaves an empty slot.
class TRecordStorageDefault : public TBaseRecordStorage {
 public:
  // Builds the default list (after Clear) and points every typed reference at its default.
  virtual void SetDefaults() = 0;
  // Called by the document after a file was read.
  virtual int AfterRead() = 0;
  // Stores a record whose id has a default (StoreRecord); false, with nothing stored, for any
  // other id.
  [[nodiscard]] virtual bool StoreDefaultRecord(std::uint16_t id, std::uint16_t length,
                                                const void* data) = 0;
  // Stores a placeholder of this list (length 0); other ids are ignored.
  virtual void PlaceBlock(std::uint16_t id) = 0;

  void Clear() override;
  // Appends a default record of that length (zero-filled) to the default list; returns it.
  TBIFFRecord& AddDefault(std::uint16_t id, std::uint16_t length);
  TBIFFRecord& AddDefaultWord(std::uint16_t id, std::uint16_t value);
  // Empties the list and fills it with copies of every default still in the default list;
  // typed references keep pointing at the defaults.
  void CopyDefaults();
  // When the list holds a record with the id, the data and length replace its own (nothing
  // when data is nullptr). Otherwise the defaults up to and
  // including the first of that id move into the list, in order, the matching one with the
  // given length and data (zeros when data is nullptr); DefaultNotFoundMessage when no default
  // has the id.
  void StoreRecord(std::uint16_t id, std::uint16_t length, const void* data);
  // The default list's slots, empty (nullptr) where a default has moved.
  std::size_t DefaultCount() const { return FDefaults.size(); }
  const TBIFFRecord* DefaultItem(std::size_t index) const { return FDefaults.at(index).get(); }
  // The typed reference of a default id (placeholders included): that record in whichever list
  // it lives; nullptr for other ids and after Clear.
  TBIFFRecord* RecordRef(std::uint16_t id) const;

 protected:
  // defaultIds: the ids of the default list in order, which also name the typed references.
  explicit TRecordStorageDefault(std::span<const std::uint16_t> defaultIds);
  // Points the typed reference of the record's id at the record.
  virtual void SetRecordRef(TBIFFRecord& record);
  TBIFFRecord* Ref(std::size_t slot) const { return FRefs[slot]; }

  std::vector<std::unique_ptr<TBIFFRecord>> FDefaults;

 private:
  std::span<const std::uint16_t> FDefaultIds;
  std::vector<TBIFFRecord*> FRefs;
};

// The workbook globals list.
class TRecordStorageGlobals : public TRecordStorageDefault {
 public:
  TRecordStorageGlobals();

  void SetDefaults() override;
  int AfterRead() override { return 0; }
  [[nodiscard]] bool StoreDefaultRecord(std::uint16_t id, std::uint16_t length,
                                        const void* data) override;
  void PlaceBlock(std::uint16_t id) override;
  // WRITEACCESS as in the default, with the name's UTF-16 characters after the flag byte.
  void SetWriteAccess(std::string_view userName);

  // The typed references (nullptr only after Clear).
  TBIFFRecord* BOF() const { return Ref(kBOF); }
  TBIFFRecord* COUNTRY() const { return Ref(kCOUNTRY); }
  TBIFFRecord* RECALCID() const { return Ref(kRECALCID); }
  TBIFFRecord* WINDOW1() const { return Ref(kWINDOW1); }

  static constexpr std::size_t kDefaultCount = 25;

 private:
  // Positions in the default list, which are also the typed references' slots.
  enum : std::size_t { kBOF = 0, kWINDOW1 = 10, kCOUNTRY = 19, kRECALCID = 20 };
};

// The list of one worksheet.
class TRecordStorageSheet : public TRecordStorageDefault {
 public:
  TRecordStorageSheet();

  void SetDefaults() override;
  int AfterRead() override { return -1; }
  [[nodiscard]] bool StoreDefaultRecord(std::uint16_t id, std::uint16_t length,
                                        const void* data) override;
  void PlaceBlock(std::uint16_t id) override;

  std::uint16_t WSBOOL() const;
  void SetWSBOOL(std::uint16_t value);
  std::uint16_t DEFCOLWIDTH() const;
  void SetDEFCOLWIDTH(std::uint16_t value);
  void SetPROTECT(std::uint16_t value);
  TBIFFRecord* DIMENSIONS() const { return Ref(kDIMENSIONS); }
  TBIFFRecord* WINDOW2() const { return Ref(kWINDOW2); }
  TBIFFRecord* SETUP() const { return Ref(kSETUP); }
  TBIFFRecord* GUTS() const { return Ref(kGUTS); }
  TBIFFRecord* DEFAULTROWHEIGHT() const { return Ref(kDEFAULTROWHEIGHT); }
  TBIFFRecord* BOF() const { return Ref(kBOF); }

  static constexpr std::size_t kDefaultCount = 27;

 private:
  enum : std::size_t {
    kBOF = 0,
    kGUTS = 10,
    kDEFAULTROWHEIGHT = 11,
    kWSBOOL = 12,
    kSETUP = 18,
    kPROTECT = 19,
    kDEFCOLWIDTH = 20,
    kDIMENSIONS = 21,
    kWINDOW2 = 24
  };
};

}  // namespace ssxls
