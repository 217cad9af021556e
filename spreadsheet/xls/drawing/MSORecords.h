// The primitives of the Office Drawing records that xls files carry in MSODRAWINGGROUP and
// MSODRAWING: the 8-byte record header, a checked reader over record bytes, the list of records
// kept raw, the shape property table (OPT) and the sheet anchor of a shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ssxls {

constexpr std::uint16_t kFbtDggContainer = 0xF000;
constexpr std::uint16_t kFbtBStoreContainer = 0xF001;
constexpr std::uint16_t kFbtDgContainer = 0xF002;
constexpr std::uint16_t kFbtSpgrContainer = 0xF003;
constexpr std::uint16_t kFbtSpContainer = 0xF004;
constexpr std::uint16_t kFbtDgg = 0xF006;
constexpr std::uint16_t kFbtBSE = 0xF007;
constexpr std::uint16_t kFbtDg = 0xF008;
constexpr std::uint16_t kFbtSpgr = 0xF009;
constexpr std::uint16_t kFbtSp = 0xF00A;
constexpr std::uint16_t kFbtOPT = 0xF00B;
constexpr std::uint16_t kFbtClientTextbox = 0xF00D;
constexpr std::uint16_t kFbtChildAnchor = 0xF00F;
constexpr std::uint16_t kFbtClientAnchor = 0xF010;
constexpr std::uint16_t kFbtClientData = 0xF011;
constexpr std::uint16_t kFbtCLSID = 0xF016;
constexpr std::uint16_t kFbtBlipFirst = 0xF018;
constexpr std::uint16_t kFbtBlipLast = 0xF117;
constexpr std::uint16_t kFbtRegroupItems = 0xF118;
constexpr std::uint16_t kFbtColorMRU = 0xF11A;
constexpr std::uint16_t kFbtSplitMenuColors = 0xF11E;
constexpr std::uint16_t kFbtTertiaryOPT = 0xF122;

constexpr unsigned kMSOContainerVersion = 0xF;
constexpr std::size_t kMSOHeaderSize = 8;

struct TMSOHeader {
  unsigned Version = 0;   // 4 bits; 0xF for a container
  unsigned Instance = 0;  // 12 bits
  std::uint16_t Fbt = 0;
  std::uint32_t Length = 0;
  bool IsContainer() const { return Version == kMSOContainerVersion; }
};

// Little-endian appends to a byte buffer.
void PutMSOWord(std::vector<std::uint8_t>& out, std::uint16_t value);
void PutMSOLong(std::vector<std::uint8_t>& out, std::uint32_t value);
void PutMSOHeader(std::vector<std::uint8_t>& out, unsigned version, unsigned instance,
                  std::uint16_t fbt, std::uint32_t length);
void PutMSOBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

// Reads drawing record bytes front to back; every read is checked against what is left, and a
// read past the end raises "Drawing record data ends early: N bytes wanted at offset O, L left"
// (what names the structure being read).
class TMSOReader {
 public:
  explicit TMSOReader(std::span<const std::uint8_t> data) : FData(data) {}

  std::size_t Left() const { return FData.size() - FPos; }
  std::size_t Position() const { return FPos; }
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::span<const std::uint8_t> Bytes(std::size_t count);
  void Skip(std::size_t count) { static_cast<void>(Bytes(count)); }
  TMSOHeader Header();
  // The next header without moving; false when fewer than 8 bytes are left.
  bool PeekHeader(TMSOHeader& header) const;

 private:
  void Need(std::size_t count) const;

  std::span<const std::uint8_t> FData;
  std::size_t FPos = 0;
};

// Records kept as read: each the 8-byte header and, unless a container, its data.
class TMSORecords {
 public:
  // whole: a container keeps its data too (a container nobody reads, kept as one block).
  void Add(const TMSOHeader& header, std::span<const std::uint8_t> data, bool whole = false);
  void CopyTo(TMSORecords& destination) const;
  std::size_t TotalSize() const;
  void WriteTo(std::vector<std::uint8_t>& out) const;
  void Clear() { FItems.clear(); }
  std::size_t Count() const { return FItems.size(); }
  const std::vector<std::uint8_t>& GetItems(std::size_t index) const { return FItems[index]; }
  // The record's header and data, to change its data in place.
  std::vector<std::uint8_t>& Item(std::size_t index) { return FItems[index]; }
  TMSOHeader GetHeader(std::size_t index) const;

 private:
  std::vector<std::vector<std::uint8_t>> FItems;
};

// The shape property table of one shape, of the group's defaults or of a chart frame.
class TOPT {
 public:
  static constexpr std::uint16_t kPictureIndexBit = 0x4000;
  static constexpr std::uint16_t kComplexBit = 0x8000;
  static constexpr std::uint16_t kRotation = 4;
  static constexpr std::uint16_t kPictureIndex = 260;
  static constexpr std::uint16_t kTextId = 128;

  struct TEntry {
    std::uint16_t IdWord = 0;
    std::int32_t Value = 0;
    std::vector<std::uint8_t> Complex;  // the complex data, empty when none
    bool IsComplex() const { return (IdWord & kComplexBit) != 0; }
    std::uint16_t Id() const { return IdWord & 0x3FFF; }
  };

  // A simple entry; the rotation is put first, every other id appended.
  void Add(std::uint16_t id, std::int32_t value, bool isPictureIndex);
  // A complex entry holding text as UTF-16LE with a terminating zero.
  void AddString(std::uint16_t id, const std::string& text);
  int IndexOfId(std::uint16_t id) const;
  std::int32_t FindValue(std::uint16_t id) const;
  void SetValueById(std::uint16_t id, std::int32_t value);
  std::uint16_t GetId(std::size_t index) const { return FEntries[index].Id(); }
  std::int32_t GetValue(std::size_t index) const { return FEntries[index].Value; }
  void SetValue(std::size_t index, std::int32_t value);  // "OPT value is complex"
  std::string GetString(std::uint16_t id) const;
  void SetString(std::uint16_t id, const std::string& text);
  std::int32_t GetTextId() const;
  std::int32_t FindPictureIndex() const;
  void SetPictureIndex(std::int32_t value);  // "Shape has no Blip Id"
  std::size_t DataSize() const;
  std::size_t Count() const { return FEntries.size(); }
  const TEntry& Entry(std::size_t index) const { return FEntries[index]; }
  unsigned CountToWrite() const { return FCountToWrite; }
  // Reads a table whose header the caller has read. Entries past the instance are dropped
  // together with their complex data. "Error when reading OPT items, Length <> 0" when the
  // entries and their complex data do not fill the length exactly.
  void Read(TMSOReader& reader, std::uint32_t length, unsigned instance);
  void LoadFromBuffer(std::span<const std::uint8_t> data, unsigned instance);
  void SaveToBuffer(std::vector<std::uint8_t>& out, bool withHeader) const;
  void WriteTo(std::vector<std::uint8_t>& out) const { SaveToBuffer(out, true); }
  void CopyTo(TOPT& destination) const;
  void Commit() { FCountToWrite = static_cast<unsigned>(FEntries.size()); }
  void Clear();

 private:
  int PictureIndexEntry() const;

  std::vector<TEntry> FEntries;
  unsigned FCountToWrite = 0;
};

// The sheet anchor of a shape: columns with offsets in 1/1024 of the column width, rows with
// offsets in 1/256 of the row height. Held as 32 bits, written as the low 16 bits.
struct TMSOObjCLIENTANCHOR {
  std::uint32_t Flags = 0;
  std::uint32_t Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0;
  std::uint32_t Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;

  // The 18 data bytes after the header; fails when the record is shorter.
  void Read(TMSOReader& reader);
  void WriteTo(std::vector<std::uint8_t>& out) const;
  void CopyTo(TMSOObjCLIENTANCHOR& destination) const { destination = *this; }
};

}  // namespace ssxls
