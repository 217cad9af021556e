#include "spreadsheet/runtime/UStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace ssruntime {

namespace {
constexpr std::size_t kCopyBlock = 65536;  // one read per block keeps copying allocation-free

std::int64_t Resolve(std::int64_t offset, TSeekOrigin origin, std::int64_t current,
                     std::int64_t size) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      return offset;
    case TSeekOrigin::soCurrent:
      return current + offset;
    case TSeekOrigin::soEnd:
      return size + offset;
  }
  return offset;
}
}  // namespace

std::int64_t TStream::Size() {
  const std::int64_t here = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // A stream may give fewer bytes than asked before its end (an entry inflated ahead hands out
  // its blocks one at a time): only the end of the data is short.
  auto* at = static_cast<std::uint8_t*>(buffer);
  while (count != 0) {
    const std::size_t got = Read(at, count);
    if (got == 0) throw ESpreadsheet("Stream read error");
    at += got;
    count -= got;
  }
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw ESpreadsheet("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<std::uint8_t> block(
      static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyBlock)));
  std::int64_t left = count;
  while (left > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyBlock));
    source.ReadBuffer(block.data(), chunk);
    WriteBuffer(block.data(), chunk);
    left -= static_cast<std::int64_t>(chunk);
  }
  return count;
}

void TCustomMemoryStream::SetPointer(const std::uint8_t* memory, std::size_t size) {
  FMemory = memory;
  FSize = size;
}

std::size_t TCustomMemoryStream::Read(void* buffer, std::size_t count) {
  if (FPosition >= FSize || count == 0) return 0;
  const std::size_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, n);
  FPosition += n;
  return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t target = Resolve(offset, origin, static_cast<std::int64_t>(FPosition),
                                      static_cast<std::int64_t>(FSize));
  if (target < 0) throw ESpreadsheet("Stream seek error: position " + std::to_string(target));
  FPosition = static_cast<std::size_t>(target);
  return target;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  const std::size_t end = FPosition + count;
  if (end > FData.size()) {
    // Geometric growth: the XML writer appends tag by tag.
    FData.resize(std::max(end, FData.size() + FData.size() / 2));
  }
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition = end;
  FSize = std::max(FSize, end);
  Sync();
  return count;
}

void TMemoryStream::SetSize(std::size_t size) {
  if (size > FData.size()) FData.resize(size);
  if (size > FSize)
    std::fill(FData.begin() + static_cast<std::ptrdiff_t>(FSize),
              FData.begin() + static_cast<std::ptrdiff_t>(size), 0);
  FSize = size;
  FPosition = std::min(FPosition, FSize);
  Sync();
}

void TMemoryStream::Clear() {
  FData.clear();
  FSize = 0;
  FPosition = 0;
  Sync();
}

std::vector<std::uint8_t> TMemoryStream::TakeBytes() {
  FData.resize(FSize);
  std::vector<std::uint8_t> bytes = std::move(FData);
  Clear();
  return bytes;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  Clear();
  SetSize(static_cast<std::size_t>(file.Size()));
  file.ReadBuffer(Data(), FSize);
  file.Close();
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, TFileMode::fmCreate);
  file.WriteBuffer(FData.data(), FSize);
  file.Close();
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
  const char* modeText = mode == TFileMode::fmOpenRead ? "rb"
                         : mode == TFileMode::fmCreate ? "w+b"
                                                       : "r+b";
  FFile = std::fopen(fileName.c_str(), modeText);
  if (FFile == nullptr) {
    throw ESpreadsheet("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (FFile != nullptr) std::fclose(FFile);  // released only; Close() reports failures
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (FFile == nullptr) throw ESpreadsheet("File \"" + FFileName + "\" is closed");
  const std::size_t n = std::fread(buffer, 1, count, FFile);
  if (n < count && std::ferror(FFile)) {
    throw ESpreadsheet("Cannot read file \"" + FFileName + "\": " + std::strerror(errno));
  }
  return n;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  if (FFile == nullptr) throw ESpreadsheet("File \"" + FFileName + "\" is closed");
  const std::size_t n = std::fwrite(buffer, 1, count, FFile);
  if (n < count) {
    throw ESpreadsheet("Cannot write file \"" + FFileName + "\": " + std::strerror(errno));
  }
  return n;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (FFile == nullptr) throw ESpreadsheet("File \"" + FFileName + "\" is closed");
  static_assert(sizeof(long) == sizeof(std::int64_t), "64-bit file offsets expected");
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  if (!(origin == TSeekOrigin::soCurrent && offset == 0) &&
      std::fseek(FFile, static_cast<long>(offset), whence) != 0) {
    throw ESpreadsheet("Cannot seek in file \"" + FFileName + "\" to " + std::to_string(offset));
  }
  return std::ftell(FFile);
}

void TFileStream::Close() {
  if (FFile == nullptr) return;
  std::FILE* file = FFile;
  FFile = nullptr;
  if (std::fclose(file) != 0) {
    throw ESpreadsheet("Cannot close file \"" + FFileName + "\": " + std::strerror(errno));
  }
}

}  // namespace ssruntime
