// A file written front to back through one buffer: created anew (truncated), filled with
// Write, then closed explicitly so that a failing flush or close (a full disk) is reported to
// the owner instead of being lost in a destructor.
#pragma once

#include "platform/EPlatform.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A failed creation, write or close of an output file. Code() is the system's error number;
// the message of a failed creation is "I/O error " + that number + ": " + the system's text,
// then the file's name in brackets and quotes.
class EOutputFile : public EPlatform {
 public:
  EOutputFile(const std::string& message, int code) : EPlatform(message), FCode(code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

class TOutputFile {
 public:
  TOutputFile() = default;
  // Releases the handle without flushing; call Close to keep what was written.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Creates the file (or truncates it) for writing. Messages name the file as shownName when
  // given (the destination of a temporary file), else as path. Throws EOutputFile
  // "I/O error <errno>: <reason> ("<name>")".
  void Create(const std::string& path, const std::string& shownName = {});
  bool IsOpen() const { return FHandle >= 0; }
  const std::string& Path() const { return FPath; }
  // Buffers the bytes; writes a full buffer. Throws EOutputFile
  // "Cannot write file \"<path>\". <reason>".
  void Write(std::string_view bytes);
  // Writes what is buffered and closes the file. Throws EOutputFile naming the file; the
  // handle is released either way. A closed file is left alone.
  void Close();
  // Closes without writing what is buffered: the owner throws the file away.
  void Discard() noexcept;
  // Bytes handed to Write so far.
  std::uint64_t Size() const { return FSize; }

 private:
  void Flush();

  int FHandle = -1;
  std::string FPath;
  std::string FShownName;  // the name in messages
  std::string FBuffer;
  std::uint64_t FSize = 0;
};

}  // namespace platform
