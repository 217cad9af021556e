/*
 * Turns drawing record bytes into objects and back again. TMSOReader walks a byte span with a
 * moving position, and its reads pass through Need before they touch the data; the PutMSO
 * functions are the writing side and append to a caller's vector. TOPT builds on both: Read
 * appends entries to the table, the find and set methods look them up by id, and SaveToBuffer
 * writes them out under a count that Read or Commit must have set. TMSORecords keeps records as
 * finished byte blocks, so writing them is plain concatenation.
 */
#include "spreadsheet/xls/drawing/MSORecords.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <string>

namespace ssxls {

void PutMSOWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutMSOLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutMSOHeader(std::vector<std::uint8_t>& out, unsigned version, unsigned instance,
                  std::uint16_t fbt, std::uint32_t length) {
  // Version takes the low 4 bits and instance the upper 12, and wider values are cut by the masks.
  // Version 3 with instance 2 gives 0x0023, stored as the bytes 23 00.
  PutMSOWord(out, static_cast<std::uint16_t>((version & 0xF) | (instance & 0xFFF) << 4));
  PutMSOWord(out, fbt);
  PutMSOLong(out, length);
}

void PutMSOBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// --- TMSOReader ------------------------------------------------------------------------------

void TMSOReader::Need(std::size_t count) const {
  // Comparing with what is left, rather than adding count to FPos, cannot overflow on a huge
  // count. FPos never passes the end, so Left() does not wrap either.
  if (count <= Left()) return;
  throw ESpreadsheetXls("Drawing record data ends early: " + std::to_string(count) +
                        " bytes wanted at offset " + std::to_string(FPos) + ", " +
                        std::to_string(Left()) + " left");
}

std::uint8_t TMSOReader::U8() {
  Need(1);
  return FData[FPos++];
}

std::uint16_t TMSOReader::U16() {
  Need(2);
  const auto value = static_cast<std::uint16_t>(FData[FPos] | FData[FPos + 1] << 8);
  FPos += 2;
  return value;
}

std::uint32_t TMSOReader::U32() {
  Need(4);
  std::uint32_t value = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one: the bytes 01 02
  // 00 00 give 0x0201, or 513.
  for (int index = 3; index >= 0; --index) value = value << 8 | FData[FPos + index];
  FPos += 4;
  return value;
}

// The result is a view into the reader's source and not a copy, so it is valid only as long as
// that buffer lives and is not reallocated.
std::span<const std::uint8_t> TMSOReader::Bytes(std::size_t count) {
  Need(count);
  const auto bytes = FData.subspan(FPos, count);
  FPos += count;
  return bytes;
}

TMSOHeader TMSOReader::Header() {
  TMSOHeader header;
  // The reads stay separate statements because each one moves FPos. A first word of 0x0033 splits
  // into version 3 and instance 3.
  const std::uint16_t first = U16();
  header.Version = first & 0xF;
  header.Instance = first >> 4;
  header.Fbt = U16();
  header.Length = U32();
  return header;
}

bool TMSOReader::PeekHeader(TMSOHeader& header) const {
  if (Left() < kMSOHeaderSize) return false;
  // The copy has its own FPos over the same bytes, so reading from it leaves this reader where it
  // was.
  TMSOReader copy = *this;
  header = copy.Header();
  return true;
}

// --- TMSORecords -----------------------------------------------------------------------------

void TMSORecords::Add(const TMSOHeader& header, std::span<const std::uint8_t> data, bool whole) {
  std::vector<std::uint8_t> block;
  PutMSOHeader(block, header.Version, header.Instance, header.Fbt, header.Length);
  // A container added without whole is stored as its 8 header bytes alone and data is ignored,
  // though the header keeps its Length. Its children have to follow as items of their own for
  // WriteTo to give a complete container.
  if (whole || !header.IsContainer()) {
    if (data.size() != header.Length)
      throw ESpreadsheetXls("Drawing record " + std::to_string(header.Fbt) + " holds " +
                            std::to_string(data.size()) + " bytes, its header says " +
                            std::to_string(header.Length));
    PutMSOBytes(block, data);
  }
  FItems.push_back(std::move(block));
}

// Appends to what destination already holds; a caller wanting an exact copy clears it first.
void TMSORecords::CopyTo(TMSORecords& destination) const {
  destination.FItems.insert(destination.FItems.end(), FItems.begin(), FItems.end());
}

std::size_t TMSORecords::TotalSize() const {
  std::size_t size = 0;
  for (const auto& item : FItems) size += item.size();
  return size;
}

void TMSORecords::WriteTo(std::vector<std::uint8_t>& out) const {
  for (const auto& item : FItems) PutMSOBytes(out, item);
}

// Decodes the stored bytes on every call, so header changes made through Item() show up here. The
// index is not checked.
TMSOHeader TMSORecords::GetHeader(std::size_t index) const {
  TMSOReader reader(FItems[index]);
  return reader.Header();
}

// --- TOPT ------------------------------------------------------------------------------------

void TOPT::Add(std::uint16_t id, std::int32_t value, bool isPictureIndex) {
  TEntry entry;
  // The mask keeps an id from spilling into the two flag bits. Id 260 as a picture index becomes
  // 0x4104. An entry with the same id is not replaced.
  entry.IdWord =
      static_cast<std::uint16_t>((id & 0x3FFF) | (isPictureIndex ? kPictureIndexBit : 0));
  entry.Value = value;
  if (id == kRotation)
    FEntries.insert(FEntries.begin(), std::move(entry));
  else
    FEntries.push_back(std::move(entry));
}

namespace {

std::vector<std::uint8_t> Utf16Data(const std::string& text) {
  std::vector<std::uint8_t> data;
  for (const char16_t unit : platform::Utf8ToUtf16(text)) PutMSOWord(data, unit);
  PutMSOWord(data, 0);
  return data;
}

}  // namespace

// Value holds the byte length of the text with its terminator: "AB" takes 6 bytes, 41 00 42 00 00
// 00. The picture-index bit set here does not mislead PictureIndexEntry, which passes over complex
// entries.
void TOPT::AddString(std::uint16_t id, const std::string& text) {
  TEntry entry;
  entry.IdWord = static_cast<std::uint16_t>((id & 0x3FFF) | kPictureIndexBit | kComplexBit);
  entry.Complex = Utf16Data(text);
  entry.Value = static_cast<std::int32_t>(entry.Complex.size());
  FEntries.push_back(std::move(entry));
}

// The first match wins, so with a repeated id the later entries can be reached by index only.
int TOPT::IndexOfId(std::uint16_t id) const {
  for (std::size_t index = 0; index < FEntries.size(); ++index)
    if (FEntries[index].Id() == id) return static_cast<int>(index);
  return -1;
}

// A missing id gives -1, which cannot be told from a stored -1; use IndexOfId where that matters.
std::int32_t TOPT::FindValue(std::uint16_t id) const {
  const int index = IndexOfId(id);
  return index < 0 ? -1 : FEntries[static_cast<std::size_t>(index)].Value;
}

void TOPT::SetValueById(std::uint16_t id, std::int32_t value) {
  const int index = IndexOfId(id);
  if (index >= 0) FEntries[static_cast<std::size_t>(index)].Value = value;
}

void TOPT::SetValue(std::size_t index, std::int32_t value) {
  if (FEntries[index].IsComplex()) throw ESpreadsheetXls("OPT value is complex");
  FEntries[index].Value = value;
}

std::string TOPT::GetString(std::uint16_t id) const {
  const int index = IndexOfId(id);
  if (index < 0) return {};
  const TEntry& entry = FEntries[static_cast<std::size_t>(index)];
  std::u16string text;
  // Stops at the first zero unit or the end of the data, so a missing terminator is accepted and
  // an odd last byte is ignored.
  for (std::size_t at = 0; at + 1 < entry.Complex.size(); at += 2) {
    const auto unit = static_cast<char16_t>(entry.Complex[at] | entry.Complex[at + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return platform::Utf16ToUtf8(text);
}

// Changes an existing entry in place and does nothing when the id is missing; AddString creates
// one. Value must follow the new data size, because Read uses it to find where the next entry's
// data starts.
void TOPT::SetString(std::uint16_t id, const std::string& text) {
  const int index = IndexOfId(id);
  if (index < 0) return;
  TEntry& entry = FEntries[static_cast<std::size_t>(index)];
  entry.Complex = Utf16Data(text);
  entry.Value = static_cast<std::int32_t>(entry.Complex.size());
}

// Here a missing property gives 0, not the -1 of FindValue.
std::int32_t TOPT::GetTextId() const {
  const int index = IndexOfId(kTextId);
  return index < 0 ? 0 : FEntries[static_cast<std::size_t>(index)].Value;
}

int TOPT::PictureIndexEntry() const {
  // A flagged entry wins whatever its id is; the lookup by id below is reached only when no simple
  // entry carries the bit.
  for (std::size_t index = 0; index < FEntries.size(); ++index)
    if (!FEntries[index].IsComplex() && (FEntries[index].IdWord & kPictureIndexBit) != 0)
      return static_cast<int>(index);
  // Some writers leave the picture-index bit off the picture property itself.
  const int index = IndexOfId(kPictureIndex);
  if (index >= 0 && !FEntries[static_cast<std::size_t>(index)].IsComplex()) return index;
  return -1;
}

std::int32_t TOPT::FindPictureIndex() const {
  const int index = PictureIndexEntry();
  return index < 0 ? -1 : FEntries[static_cast<std::size_t>(index)].Value;
}

void TOPT::SetPictureIndex(std::int32_t value) {
  const int index = PictureIndexEntry();
  if (index < 0) throw ESpreadsheetXls("Shape has no Blip Id");
  FEntries[static_cast<std::size_t>(index)].Value = value;
}

std::size_t TOPT::DataSize() const {
  // Each entry takes 6 bytes, a 2-byte id word and a 4-byte value. A rotation plus the string "AB"
  // make 12 + 6 = 18.
  std::size_t size = 6 * FEntries.size();
  for (const TEntry& entry : FEntries) size += entry.Complex.size();
  return size;
}

void TOPT::Read(TMSOReader& reader, std::uint32_t length, unsigned instance) {
  constexpr const char* kLengthError = "Error when reading OPT items, Length <> 0";
  // With this check passed, the reads below stay within the reader's data, so a bad table is
  // reported with this message and not the reader's own.
  if (length > reader.Left()) throw ESpreadsheetXls(kLengthError);
  // A shape may hold its properties in several OPT records: they are written back as one, whose
  // count is the sum of theirs.
  const std::size_t firstNew = FEntries.size();
  const auto held = static_cast<unsigned>(firstNew);
  // The count comes from the header and not from the entries really read. After entries are added,
  // Commit has to run before a write with header, or the old count goes out.
  FCountToWrite = held == 0 ? instance : std::max(FCountToWrite, held) + instance;
  // The entries come first, then the complex data of every complex entry in the same order.
  std::size_t remaining = length;
  std::size_t droppedComplex = 0;
  // Each turn takes off an entry and the complex data it announces, so the loop ends exactly at
  // the end of the entries. With length 22, a simple entry leaves 16 and a complex one of 10 bytes
  // leaves 0, so the data starts at byte 12.
  while (remaining > 0) {
    if (remaining < 6) throw ESpreadsheetXls(kLengthError);
    TEntry entry;
    entry.IdWord = reader.U16();
    entry.Value = reader.I32();
    remaining -= 6;
    const bool complex = entry.IsComplex() && entry.Value != 0;
    if (complex) {
      if (entry.Value < 0 || static_cast<std::size_t>(entry.Value) > remaining)
        throw ESpreadsheetXls(kLengthError);
      remaining -= static_cast<std::size_t>(entry.Value);
    }
    // Only entries past the instance are dropped. They come last, so their data lies behind that
    // of the kept entries and one Skip at the end passes over it.
    if (FEntries.size() - firstNew < instance)
      FEntries.push_back(std::move(entry));
    else if (complex)
      droppedComplex += static_cast<std::size_t>(entry.Value);
  }
  for (std::size_t index = firstNew; index < FEntries.size(); ++index) {
    TEntry& entry = FEntries[index];
    if (!entry.IsComplex() || entry.Value == 0) continue;
    const auto data = reader.Bytes(static_cast<std::size_t>(entry.Value));
    entry.Complex.assign(data.begin(), data.end());
  }
  reader.Skip(droppedComplex);
}

void TOPT::LoadFromBuffer(std::span<const std::uint8_t> data, unsigned instance) {
  TMSOReader reader(data);
  Read(reader, static_cast<std::uint32_t>(data.size()), instance);
}

void TOPT::SaveToBuffer(std::vector<std::uint8_t>& out, bool withHeader) const {
  if (withHeader)
    PutMSOHeader(out, 3, FCountToWrite, kFbtOPT, static_cast<std::uint32_t>(DataSize()));
  // Two passes, because Read expects the whole entry list before the first complex byte, and the
  // data in entry order.
  for (const TEntry& entry : FEntries) {
    PutMSOWord(out, entry.IdWord);
    PutMSOLong(out, static_cast<std::uint32_t>(entry.Value));
  }
  for (const TEntry& entry : FEntries) PutMSOBytes(out, entry.Complex);
}

void TOPT::CopyTo(TOPT& destination) const {
  std::vector<std::uint8_t> buffer;
  SaveToBuffer(buffer, false);
  // Passing the real entry count keeps Read from dropping any. Read appends, so entries already in
  // destination stay in front.
  destination.LoadFromBuffer(buffer, static_cast<unsigned>(FEntries.size()));
}

void TOPT::Clear() {
  FEntries.clear();
}

// --- TMSOObjCLIENTANCHOR ---------------------------------------------------------------------

void TMSOObjCLIENTANCHOR::Read(TMSOReader& reader) {
  // The order of this list is the order in the record, and WriteTo must use the same one. Nine
  // words make the 18 bytes.
  for (std::uint32_t* field : {&Flags, &Col1, &Dx1, &Row1, &Dy1, &Col2, &Dx2, &Row2, &Dy2})
    *field = reader.U16();
}

void TMSOObjCLIENTANCHOR::WriteTo(std::vector<std::uint8_t>& out) const {
  PutMSOHeader(out, 0, 0, kFbtClientAnchor, 18);
  for (const std::uint32_t field : {Flags, Col1, Dx1, Row1, Dy1, Col2, Dx2, Row2, Dy2})
    PutMSOWord(out, static_cast<std::uint16_t>(field));
}

}  // namespace ssxls
