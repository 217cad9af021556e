// Whole-file reads and writes with messages that name the file and the system's reason, and the
// replace-by-rename that keeps a file whole when a write fails half-way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The file's bytes. Throws EPlatform "Cannot open file \"<path>\". <reason>".
std::string ReadFileBytes(const std::string& path);

// A file read from start to end in pieces, so that a file of any size is read in bounded memory.
class TFileReadStream {
 public:
  // Throws EPlatform "Cannot open file \"<path>\". <reason>".
  explicit TFileReadStream(const std::string& path);
  ~TFileReadStream();
  TFileReadStream(const TFileReadStream&) = delete;
  TFileReadStream& operator=(const TFileReadStream&) = delete;

  // Up to size bytes into buffer; 0 at the end of the file. Throws EPlatform "Cannot read file
  // \"<path>\". <reason>".
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::string FPath;
  int FHandle = -1;
};

// A file read at any offset, for readers that take pieces of a large file where they lie instead
// of holding all of it.
class TFileAtReader {
 public:
  // Throws EPlatform "Cannot open file \"<path>\". <reason>".
  explicit TFileAtReader(const std::string& path);
  ~TFileAtReader();
  TFileAtReader(const TFileAtReader&) = delete;
  TFileAtReader& operator=(const TFileAtReader&) = delete;

  // The length the file had when it was opened.
  std::uint64_t Size() const { return FSize; }
  // Exactly count bytes from offset. Throws EPlatform "Cannot read file \"<path>\". <reason>",
  // also when the file ends before them (it was cut short since it was opened).
  void ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

 private:
  std::string FPath;
  int FHandle = -1;
  std::uint64_t FSize = 0;
};

// Creates or truncates the file and writes the bytes.
// Throws EPlatform "Cannot create file \"<path>\". <reason>" or "Cannot write file ...".
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Creates the file (empty) when it does not exist; otherwise opens it for appending and closes it
// again, writing nothing. Tells whether a later writer may use the path. Throws as above.
void EnsureFileWritable(const std::string& path);

// Flushes what was written to the file at path onto the disk (fsync). Returns 0 or the errno of
// the failure; a file system that cannot flush (EINVAL) counts as flushed.
[[nodiscard]] int SyncFile(const std::string& path);
// Flushes the folder that holds path, so that a name just made or renamed there stays after a
// power cut. Returns 0 or the errno of the failure, as SyncFile.
[[nodiscard]] int SyncFolderOf(const std::string& path);

// Writes the bytes to a temporary file beside path and renames it over path, so readers see
// either the old or the new content, never a half-written file, also after a power cut (the file
// and then its folder are flushed to the disk). A symbolic link is followed and its target
// replaced. The new file gets mode when given, else the old file's mode, else the
// default for new files. Throws EPlatform naming the path.
void ReplaceFile(const std::string& path, std::string_view bytes,
                 std::optional<unsigned> mode = std::nullopt);

// As ReplaceFile, for content too large to hold: write fills the temporary file at the path it
// is given (opening it by that name). When write throws, the temporary file is removed and the
// exception passes on; the file at path stays as it was, and none is made where there was none.
void ReplaceFileBy(const std::string& path,
                   const std::function<void(const std::string& temporaryPath)>& write,
                   std::optional<unsigned> mode = std::nullopt);

}  // namespace platform
