// Rows read from a file: the file reader base (the optional "FileName" column, the description
// and the bad-row file name) and the delimited text reader.
#pragma once

#include "conversion/UDataReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TFileReadStream;
}

namespace conversion {

class TTextChunkDecoder;

// The base of the file readers. Concrete readers give the file's own columns; the base adds the
// last column "FileName" (the file name without folder, and without extension when asked) when
// AddFileNameColumn is set.
class TFileReader : public TDataReader {
 public:
  int GetColumnCount() const override;
  std::string GetFieldName(int column) const override;
  std::string GetValue(int column) const override;
  // "From File: " + FileName.
  std::string GetSourceDescription() const override;
  // FileName without extension + "_bad.csv" for ".txt", ".xls" and ".xlsx", else + "_bad.txt".
  std::string GetBadFileName() const override;

  bool AddFileNameColumn() const { return FAddFileNameColumn; }
  void SetAddFileNameColumn(bool value) { FAddFileNameColumn = value; }
  bool FileNameWithoutExt() const { return FFileNameWithoutExt; }
  void SetFileNameWithoutExt(bool value) { FFileNameWithoutExt = value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value) { FFileName = std::move(value); }

 protected:
  // The file's own columns, without the file-name column.
  virtual int GetRawColumnCount() const = 0;
  virtual std::string GetRawFieldName(int column) const = 0;
  virtual std::string GetRawValue(int column) const = 0;

 private:
  bool IsFileNameColumn(int column) const;

  bool FAddFileNameColumn = false;
  bool FFileNameWithoutExt = false;
  std::string FFileName;
};

// A delimited text file: Delimiter between values, values optionally enclosed in Quote (a quote
// inside is doubled; a quoted value may span lines), the first row the column names when
// HasHeader (otherwise "Column1", "Column2", ...). A byte-order mark decides the encoding; without
// one, Encoding names it (one of the writers' five names). The total is unknown: the file is
// read to its end.
class TTxtFileReader : public TFileReader {
 public:
  static constexpr char kNoQuote = '\0';
  // The file is read and decoded a piece at a time: memory follows the longest record, not
  // the file.
  static constexpr std::size_t kDefaultChunkBytes = 1 << 20;
  // The first read takes at most this many bytes, every further one as many as were read so
  // far, up to the chunk: a small file costs no more buffer than it holds.
  static constexpr std::size_t kFirstReadBytes = 1 << 12;
  // A record longer than this fails the read ("Line N of FILE is longer than 64 MB"): a file
  // without line ends (/dev/zero, say) must not take all memory.
  static constexpr std::size_t kMaxRecordBytes = std::size_t{64} << 20;

  TTxtFileReader();
  ~TTxtFileReader() override;

  void Open() override;
  void Close() override;
  void GotoIndex(std::int64_t index) override;
  bool HasNext() override { return FHasRow; }
  void Next() override;
  std::int64_t GetTotalRows() const override { return -1; }
  bool IsTotalUnknown() const override { return true; }

  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char value) { FDelimiter = value; }
  char Quote() const { return FQuote; }
  void SetQuote(char value) { FQuote = value; }
  const std::string& Encoding() const { return FEncoding; }
  void SetEncoding(std::string value) { FEncoding = std::move(value); }
  // The bytes of each read (at least 1); tests choose small pieces to cut records anywhere. A
  // record longer than a piece is read on in pieces as long as what it holds so far.
  void SetChunkBytes(std::size_t bytes) { FChunkBytes = bytes < 1 ? 1 : bytes; }
  // Tests lower the bound on a record.
  void SetMaxRecordBytes(std::size_t bytes) { FMaxRecordBytes = bytes; }

 protected:
  int GetRawColumnCount() const override { return static_cast<int>(FColumnNames.size()); }
  std::string GetRawFieldName(int column) const override;
  std::string GetRawValue(int column) const override;

 private:
  enum class TParse { Record, End, NeedMore };
  // Reads the next record at FPosition into values; false at the end of the text.
  bool ReadRecord(std::vector<std::string>& values);
  // One record from the decoded text; NeedMore when the text ends inside it (or where the next
  // characters could change it) before the end of the file.
  TParse ParseRecord(std::vector<std::string>& values);
  // Drops the consumed text and decodes the next piece of the file; at its end, sets FEndOfFile.
  void Refill();
  // The bytes the next read asks for (kFirstReadBytes).
  std::size_t ReadStep() const;
  void ReadRow();
  [[noreturn]] void FailLongRecord() const;

  char FDelimiter = ',';
  char FQuote = '"';
  std::string FEncoding = "UTF-8";
  std::unique_ptr<platform::TFileReadStream> FStream;
  std::unique_ptr<TTextChunkDecoder> FDecoder;
  std::string FRaw;           // the bytes of the last read
  std::string FText;          // decoded text from the current record on, UTF-8
  std::size_t FPosition = 0;  // the next record's start in FText
  bool FEndOfFile = false;
  std::size_t FBytesRead = 0;
  std::size_t FChunkBytes = kDefaultChunkBytes;
  std::size_t FMaxRecordBytes = kMaxRecordBytes;
  std::int64_t FLine = 0;  // number of the last line read, for messages
  std::vector<std::string> FColumnNames;
  std::vector<std::string> FValues;  // the current row
  bool FHasRow = false;
};

// The UTF-8 text of a delimited file's bytes: a byte-order mark (UTF-8, UTF-16 LE or BE) decides,
// else the named encoding. Throws EConversion for an unknown name.
std::string DecodeTextFileBytes(std::string_view bytes, const std::string& encoding);

}  // namespace conversion
