// Writing through the workbook stream: record headers, values, strings and the two ways of
// splitting long records into CONTINUE records.
#include "spreadsheet/xls/BIFF_Stream5.h"

#include "platform/CompoundFile.h"
#include "platform/Utf16.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_VBA5.h"

#include <algorithm>

namespace ssxls {

namespace {

constexpr const char* kVBAStorageName = "_VBA_PROJECT_CUR";

// Puts the low byte first whatever the host's byte order: 0x0809 becomes 09 08.
void Put16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// Bytes sent straight here are not added to FWriteCounter. WriteWord, WriteLong and WriteByte also
// come this way, so they do not count towards the length of a record under continuation writing.
std::size_t TXLSStream::WriteRaw(const void* buffer, std::size_t count) {
  Data().WriteBuffer(buffer, count);
  return count;
}

// The length covers the data only, not these four bytes, which is why the header goes through
// WriteRaw and not through Write.
void TXLSStream::WriteHeader(std::uint16_t id, std::uint16_t length) {
  std::uint8_t header[4];
  Put16(header, id);
  Put16(header + 2, length);
  WriteRaw(header, sizeof header);
}

void TXLSStream::WriteWordRecord(std::uint16_t id, std::uint16_t value) {
  WriteHeader(id, 2);
  WriteWord(value);
}

void TXLSStream::Write(const void* buffer, std::size_t count) {
  // A maximum above zero means that BeginContinueWrite has been called and EndContinueWrite has
  // not.
  if (FMaxContinueLength > 0) {
    WriteContinued(static_cast<const std::uint8_t*>(buffer), count);
    return;
  }
  WriteRaw(buffer, count);
  FWriteCounter += count;
}

void TXLSStream::WriteLong(std::uint32_t value) {
  std::uint8_t bytes[4];
  Put16(bytes, static_cast<std::uint16_t>(value));
  Put16(bytes + 2, static_cast<std::uint16_t>(value >> 16));
  WriteRaw(bytes, sizeof bytes);
}

void TXLSStream::WriteWord(std::uint16_t value) {
  std::uint8_t bytes[2];
  Put16(bytes, value);
  WriteRaw(bytes, sizeof bytes);
}

void TXLSStream::WriteByte(std::uint8_t value) {
  WriteRaw(&value, 1);
}

// The count goes through Write as the string does, so that both land in the same record when
// continuation writing splits the data.
void TXLSStream::WriteStr16(std::string_view flagged) {
  // An empty string is written as a zero count alone, without a flag byte.
  std::uint8_t count[2] = {};
  if (!flagged.empty()) {
    // The first byte is the flag, and 1 means two bytes per character. Seven bytes with flag 1
    // hold (7 - 1) / 2 = 3 characters; six bytes with flag 0 hold 5.
    const std::size_t chars = flagged[0] == 1 ? (flagged.size() - 1) / 2 : flagged.size() - 1;
    Put16(count, static_cast<std::uint16_t>(chars));
  }
  Write(count, sizeof count);
  Write(flagged.data(), flagged.size());
}

// As WriteStr16, but the count has one byte: the text may have 255 characters at most, since the
// cast keeps only the low eight bits.
void TXLSStream::WriteStr8(std::string_view flagged) {
  std::uint8_t count = 0;
  if (!flagged.empty())
    count =
        static_cast<std::uint8_t>(flagged[0] == 1 ? (flagged.size() - 1) / 2 : flagged.size() - 1);
  Write(&count, 1);
  Write(flagged.data(), flagged.size());
}

// The count is in UTF-16 units, so a character outside the basic plane counts as two. Empty text
// gives two zero bytes with the count and nothing at all without it.
void TXLSStream::WriteWideStr(std::string_view text, bool withCount) {
  const std::u16string units = platform::Utf8ToUtf16(text);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(3 + 2 * units.size());
  if (withCount) {
    bytes.resize(2);
    Put16(bytes.data(), static_cast<std::uint16_t>(units.size()));
  }
  if (!units.empty()) {
    bytes.push_back(1);
    for (const char16_t unit : units) {
      bytes.push_back(static_cast<std::uint8_t>(unit));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
  }
  Write(bytes.data(), bytes.size());
}

// The order is both rows, then both columns, each cut to 16 bits.
void TXLSStream::WriteRef8(const ssruntime::TXLSCellArea& area) {
  if (FVersion > ssruntime::xvExcel97) throw ESpreadsheetXls(kUnhandledExcelVersion);
  std::uint8_t bytes[8];
  Put16(bytes, static_cast<std::uint16_t>(area.Row1));
  Put16(bytes + 2, static_cast<std::uint16_t>(area.Row2));
  Put16(bytes + 4, static_cast<std::uint16_t>(area.Col1));
  Put16(bytes + 6, static_cast<std::uint16_t>(area.Col2));
  Write(bytes, sizeof bytes);
}

void TXLSStream::WriteEscherHeader(unsigned version, unsigned instance, std::uint16_t type,
                                   std::uint32_t length) {
  std::uint8_t bytes[8];
  // The version takes the low four bits and the instance the twelve above: version 15 with
  // instance 1 gives 0x001F.
  Put16(bytes, static_cast<std::uint16_t>((version & 0x0F) | (instance << 4)));
  Put16(bytes + 2, type);
  Put16(bytes + 4, static_cast<std::uint16_t>(length));
  Put16(bytes + 6, static_cast<std::uint16_t>(length >> 16));
  Write(bytes, sizeof bytes);
}

// For data that is complete in memory: each part's length is known before its header is written,
// so nothing is patched later. Empty data still gives one record of length zero.
void TXLSStream::WriteRecordContinued(std::uint16_t id, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t part = std::min(length, kMaxRecordData97);
  WriteHeader(id, static_cast<std::uint16_t>(part));
  WriteRaw(bytes, part);
  // The step adds the part just written, since the body sets it anew before the loop advances.
  for (std::size_t done = part; done < length; done += part) {
    part = std::min(length - done, kMaxRecordData97);
    WriteHeader(kRecIdCONTINUE, static_cast<std::uint16_t>(part));
    WriteRaw(bytes + done, part);
  }
}

// Call this before the record's header is written: the current position is kept as that header's
// place, and PatchLength later overwrites the length there.
void TXLSStream::BeginContinueWrite(std::size_t maxLength) {
  FMaxContinueLength = maxLength;
  FWriteCounter = 0;
  FContinueWritePos = GetPosition();
}

void TXLSStream::PatchLength(std::int64_t headerPosition, std::size_t length) {
  ssruntime::TStream& data = Data();
  data.SetPosition(headerPosition + 2);
  std::uint8_t bytes[2];
  Put16(bytes, static_cast<std::uint16_t>(length));
  data.WriteBuffer(bytes, sizeof bytes);
  // Back to the end, or the next write would overwrite the record's data.
  data.Seek(0, ssruntime::TSeekOrigin::soEnd);
}

// A record is closed (its length fixed) and a CONTINUE begun only when more data follows.
void TXLSStream::WriteContinued(const std::uint8_t* data, std::size_t count) {
  // A record filled exactly stays open. With a maximum of 10, 6 bytes already written and 25 more
  // to come, the parts are 4, 10, 10 and 1.
  while (FWriteCounter + count > FMaxContinueLength) {
    const std::size_t fits = FMaxContinueLength - FWriteCounter;
    PatchLength(FContinueWritePos, FMaxContinueLength);
    WriteRaw(data, fits);
    data += fits;
    count -= fits;
    FContinueWritePos = GetPosition();
    // The zero is a placeholder until the next split or EndContinueWrite patches it.
    WriteHeader(kRecIdCONTINUE, 0);
    FWriteCounter = 0;
  }
  WriteRaw(data, count);
  FWriteCounter += count;
}

// The last record's length is fixed even when it holds no data, so that a header written with
// a guessed length never stands.
void TXLSStream::EndContinueWrite() {
  if (FMaxContinueLength > 0) PatchLength(FContinueWritePos, FWriteCounter);
  // Sends Write back to its plain path.
  FMaxContinueLength = 0;
}

void TXLSStream::WriteVBAStorage() {
  // Checked before the storage is created, so a workbook without VBA gets no empty one.
  if (FVBA == nullptr || !FVBA->HasVBA() || !FRoot) return;
  FVBA->Write(FRoot->Root().CreateStorage(kVBAStorageName));
}

}  // namespace ssxls
