// Byte streams of the spreadsheet engine: the abstract stream that readers, writers, the deflate
// streams and the zip archive pass around, a growable memory stream and a file stream.
// Positions and sizes are 64-bit byte counts; a stream is used by one thread at a time.
#pragma once

#include "spreadsheet/runtime/ESpreadsheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ssruntime {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes; returns how many were read (0 at the end).
  [[nodiscard]] virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes; returns how many were written (fewer only when the target is full).
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position; returns the new position. Throws on a stream that cannot seek so.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Size by seeking to the end and back; streams that know their size override it.
  virtual std::int64_t Size();

  // Read/Write that throw ESpreadsheet "Stream read error" / "Stream write error" when short;
  // ReadBuffer reads on while the stream gives bytes, so a stream that hands them out in pieces
  // is read whole.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
  // Copies count bytes from source's current position (all the rest from 0 when count is 0,
  // as the stream copy of the engine's callers expects); returns the bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over a block of memory. TMemoryStream owns and grows the block; the pointer stream
// (XLSUtils5) points it at memory it does not own.
class TCustomMemoryStream : public TStream {
 public:
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FSize); }
  const std::uint8_t* Memory() const { return FMemory; }

 protected:
  void SetPointer(const std::uint8_t* memory, std::size_t size);
  const std::uint8_t* FMemory = nullptr;
  std::size_t FSize = 0;
  std::size_t FPosition = 0;
};

class TMemoryStream : public TCustomMemoryStream {
 public:
  std::size_t Write(const void* buffer, std::size_t count) override;
  // Grows (zero-filled) or cuts the data; the position stays unless it lies past the new end.
  void SetSize(std::size_t size);
  void Clear();
  std::uint8_t* Data() { return FData.data(); }
  std::string ToString() const { return std::string(FData.begin(), FData.begin() + FSize); }
  // Hands the data over without a copy and leaves the stream empty.
  std::vector<std::uint8_t> TakeBytes();
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

 private:
  void Sync() { SetPointer(FData.data(), FSize); }
  std::vector<std::uint8_t> FData;  // capacity grows geometrically; FSize bytes are valid
};

enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

// A file on disk. Close() flushes and reports a failing close; the destructor only releases.
class TFileStream : public TStream {
 public:
  // Throws ESpreadsheet "Cannot open file \"NAME\": REASON" when the file cannot be opened.
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void Close();
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  std::FILE* FFile = nullptr;
};

}  // namespace ssruntime
