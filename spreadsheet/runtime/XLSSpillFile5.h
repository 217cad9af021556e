// A file in the temporary folder for what a large workbook moves out of memory while it is
// built (the rows of finished sheets, the stream of a large xls workbook). The file has no name
// once created, so nothing is left behind whatever becomes of the process. Appends are gathered
// and handed to the system in blocks, bytes written over go at once; a write the system refuses
// (a full disk) raises at once, naming the folder.
#pragma once

#include "spreadsheet/runtime/UStream.h"

#include <string>
#include <vector>

namespace ssruntime {

// Whatever fails with a temporary file: the work that needs it can not go on.
class ETemporaryFile : public ESpreadsheet {
 public:
  using ESpreadsheet::ESpreadsheet;
};

class TSpillFile : public TStream {
 public:
  // In TMPDIR, else /tmp. Raises ETemporaryFile "Can not create a temporary file in DIR: REASON".
  TSpillFile();
  ~TSpillFile() override;

  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count) override;
  // Raises ETemporaryFile "Can not write a temporary file in DIR: REASON".
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Hands the gathered bytes to the system (raising as Write does).
  void Flush();
  const std::string& Folder() const { return FFolder; }

 private:
  void WriteOut(const void* buffer, std::size_t count, std::int64_t offset);
  [[noreturn]] void RaiseWrite(int error) const;

  std::string FFolder;
  int FHandle = -1;
  std::int64_t FPosition = 0;   // of the caller, gathered bytes included
  std::int64_t FFileSize = 0;   // bytes the system holds
  std::vector<char> FGathered;  // bytes after FFileSize, not yet handed over
};

}  // namespace ssruntime
