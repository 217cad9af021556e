// The VBA project of an xls workbook: the compound-file storage "_VBA_PROJECT_CUR" kept from the
// file read and written back beside the workbook stream, and its dir stream and module sources
// decoded (MS-OVBA) so that they can be inspected. The project is always written back exactly
// as it was read: decoded sources are for reading only. A project whose dir stream or module
// sources are damaged is still kept and written back; only its modules are not decoded.
#pragma once

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {
class TCfbElement;
class TCompoundFile;
}  // namespace platform

namespace ssxls {

// A dir stream or compressed container that breaks its own lengths.
class EVBADamaged : public ESpreadsheetXls {
 public:
  using ESpreadsheetXls::ESpreadsheetXls;
};

// A container whose output would pass the bound its reader set.
class EVBATooLarge : public EVBADamaged {
 public:
  using EVBADamaged::EVBADamaged;
};

// Decompresses an MS-OVBA compressed container starting at offset: chunk by chunk, each chunk
// whole. Throws EVBADamaged when a chunk or copy token reaches outside its buffer, EVBATooLarge
// when the output would pass maxOutput bytes.
std::vector<std::uint8_t> DecompressVBA(std::span<const std::uint8_t> data, std::size_t offset,
                                        std::size_t maxOutput = 64u << 20);

// One dir stream record: identifier and data (its size is the data's).
struct TVBARecord {
  std::uint16_t Id = 0;
  std::vector<std::uint8_t> Data;
};

class TRecordStorageVBA {
 public:
  void Add(std::uint16_t id, std::vector<std::uint8_t> data) {
    FItems.push_back({id, std::move(data)});
  }
  std::size_t Count() const { return FItems.size(); }
  const TVBARecord& GetItems(std::size_t index) const { return FItems.at(index); }
  const TVBARecord* Find(std::uint16_t id) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<TVBARecord> FItems;
};

class TVBAModule {
 public:
  // The leading "Attribute" lines of the source without their first word (UTF-8).
  std::vector<std::string> Attributes;
  TRecordStorageVBA Records;
};

class TVBAModuleSource : public TVBAModule {
 public:
  std::string Name;    // UTF-8
  int ModuleType = 0;  // 0 procedural, 1 document or class
  std::uint32_t TextOffset = 0;
  std::vector<std::string> Source;  // the lines after the attributes (UTF-8)
  bool HasSource = false;           // false when the module's stream is missing
};

// The parsed dir stream: the project's records and the modules with their own records. Module
// sources are not read here. Throws EVBADamaged when a record runs past the stream, the
// terminator is missing ("EOF missing in VBA dir stream") or a module count is not met.
struct TVBADir {
  TRecordStorageVBA Project;
  std::vector<std::unique_ptr<TVBAModuleSource>> Modules;
  int CodePage = 1252;  // PROJECTCODEPAGE: the code page of the project's 8-bit texts
};
TVBADir ParseVBADir(std::span<const std::uint8_t> dir);

// A module's decompressed text split into attribute and source lines. Throws EVBATooLarge when
// the text holds more than maxLines lines.
void SplitModuleText(std::string_view text, TVBAModuleSource& module,
                     std::size_t maxLines = SIZE_MAX);

// What decoding one whole project may produce, its dir stream and all its modules together. A
// damaged dir stream may name one highly compressed stream from any number of modules, each
// decoded anew, so a bound on each stream alone does not bound the project. Real projects stay
// far below both figures.
struct TVBADecodeBudget {
  static constexpr std::size_t kBytes = 16u << 20;  // decompressed bytes
  static constexpr std::size_t kLines = 1u << 20;   // source and attribute lines

  std::size_t Bytes = kBytes;  // left
  std::size_t Lines = kLines;  // left
};

class TXLSVBA {
 public:
  TXLSVBA();
  ~TXLSVBA();
  TXLSVBA(const TXLSVBA&) = delete;
  TXLSVBA& operator=(const TXLSVBA&) = delete;

  // Reads the project from the file's root storage: 0 when there is none, 1 when one was read.
  // The storage is kept whole; a damaged dir stream or module, or a project that decodes to
  // more than TVBADecodeBudget allows, leaves the modules undecoded.
  int Read(const platform::TCfbElement& root);
  // Writes the kept project into the storage that the workbook stream has just created.
  void Write(platform::TCfbElement& destination) const;
  // True when a project is held, so that the workbook stream creates its storage.
  bool HasVBA() const { return FStorage != nullptr || !FModules.empty(); }
  void Clear();

  std::size_t ModuleCount() const { return FModules.size(); }
  const TVBAModuleSource& GetModules(std::size_t index) const { return *FModules.at(index); }
  const TRecordStorageVBA& ProjectRecords() const { return FProject; }
  // Why the modules were not decoded (empty when they were, or when there is no project).
  const std::string& DecodeError() const { return FDecodeError; }

 private:
  void Decode(const platform::TCfbElement& vba);

  std::vector<std::unique_ptr<TVBAModuleSource>> FModules;
  TRecordStorageVBA FProject;
  std::unique_ptr<platform::TCompoundFile> FStorage;  // a copy of "_VBA_PROJECT_CUR"
  std::string FDecodeError;
};

}  // namespace ssxls
