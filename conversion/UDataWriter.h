// The row sink of a run. Rows reach a writer as text, one column at a time, in the fixed order
// SetFileName, SetEncoding, configuration, BeforeWork, per record BeginRecord / SetValue / Write,
// AfterWork.
#pragma once

#include "foundation/UDataTypeUtil.h"
#include "foundation/URttiUtil.h"

#include "platform/OutputFile.h"
#include "platform/StagedFile.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TWindows1252Encoder;
}

namespace conversion {

class TTableStruct;

// A row a writer takes back after its Write had returned (a batch the database refused): the
// row's texts (NULL as the empty text) and the database's message.
using TRowErrorFn =
    std::function<void(const std::vector<std::string>& values, const std::string& message)>;

class TDataWriter : public foundation::TObject {
 public:
  virtual const std::vector<std::string>& GetFieldNames() const = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  // The item (or the shared output) failed after BeforeWork: whatever was written is thrown
  // away and the destination stays as it was. Never throws.
  virtual void AbortWork() noexcept {}
  // Rows whose Write returned but that are not yet in the destination for good (a database
  // writer's rows since its last commit): a failed item does not count them as written.
  virtual std::int64_t RowsNotDurable() const { return 0; }
  virtual void BeginRecord() {}
  virtual void SetValue(int /*columnIndex*/, const std::string& /*value*/) {}
  // A NULL value. Outputs that tell NULL from the empty text (SQL, JSON, XML, workbooks)
  // override it; the others write the empty text.
  virtual void SetNull(int columnIndex) { SetValue(columnIndex, std::string()); }
  // True when a value of the column may come as the number its text stands for (SetNumber), to
  // be written as SetValue would write that text; asked once the work began.
  virtual bool TakesNumbers(int /*columnIndex*/) const { return false; }
  virtual void SetNumber(int /*columnIndex*/, double /*value*/) {}
  virtual void Write() {}
  virtual std::string GetDestDescription() const { return ""; }
  virtual bool NeedInitBySourceTableStruct() const { return true; }
  virtual void InitBySourceTableStruct(TTableStruct& /*structure*/) {}
  virtual bool NeedReadSourceSample() const { return false; }
  // The session's source type (its convert-type options), for outputs that depend on it.
  virtual void SetSourceType(const std::string& /*sourceType*/) {}
  virtual void ReadSourceSample(const std::vector<std::vector<std::string>>& /*rows*/) {}

  // "DataWriter class " + class name + CR LF + " Desc: " + GetDestDescription.
  std::string GetDescription() const;
  int GetColumnCount() const { return static_cast<int>(GetFieldNames().size()); }

  // Where rows taken back after Write are reported (the record loop counts them, logs them and
  // writes them to the bad-row file). Writers that hold rows back call it.
  void SetRowErrorHandler(TRowErrorFn handler) { FRowErrorHandler = std::move(handler); }
  const TRowErrorFn& RowErrorHandler() const { return FRowErrorHandler; }

 private:
  TRowErrorFn FRowErrorHandler;
};

// What every file output shares: the file name, the encoding name, the destination and source
// columns, the field types of the source columns and the table structure handed over by the
// export options.
class TFileWriter : public TDataWriter {
 public:
  const std::vector<std::string>& GetFieldNames() const override { return FFieldNames; }
  std::string GetDestDescription() const override { return "To File: " + FFileName; }
  // Table name, source names and field types from the structure; the destination names only
  // when none are set yet (the export options' names win).
  void InitBySourceTableStruct(TTableStruct& structure) override;
  // The structure of the export options; its column names become the destination names.
  virtual void SetTableStruct(TTableStruct* structure);

  // The date placeholders of the name take the time of this call.
  void SetFileName(const std::string& name);
  void SetEncoding(std::string name) { FEncoding = std::move(name); }
  void SetFieldNames(std::vector<std::string> names) { FFieldNames = std::move(names); }
  void SetSourceFieldNames(std::vector<std::string> names) { FSourceFieldNames = std::move(names); }
  // Creates every missing folder of the file name.
  void CreateFileFolder() const;

  const std::string& RawFileName() const { return FRawFileName; }
  const std::string& FileName() const { return FFileName; }
  const std::string& Encoding() const { return FEncoding; }
  const std::string& TableName() const { return FTableName; }
  const std::vector<std::string>& SourceFieldNames() const { return FSourceFieldNames; }
  const std::map<std::string, foundation::TFieldType>& FieldTypes() const { return FFieldTypes; }
  void SetFieldType(const std::string& sourceName, foundation::TFieldType type) {
    FFieldTypes[sourceName] = type;
  }
  TTableStruct* TableStruct() const { return FTableStruct; }

 private:
  std::string FTableName;
  std::map<std::string, foundation::TFieldType> FFieldTypes;  // by source column name
  std::string FEncoding;
  std::string FRawFileName;              // as set by the caller, possibly with date placeholders
  std::string FFileName;                 // RawFileName with the placeholders replaced
  std::vector<std::string> FFieldNames;  // destination names, in output order
  std::vector<std::string> FSourceFieldNames;  // source names, same order
  TTableStruct* FTableStruct = nullptr;        // not owned
};

// The destination a file writer would replace: its file name when a file stands there now, else
// empty (no file there yet, or no file writer). Nothing is put in place before the writer
// finishes, so a file found there stood there before the run.
std::string ExistingFileDestination(const TDataWriter& writer);

// The five output encodings. Names are matched without regard to case; the empty name is
// UTF-16 little-endian without a mark.
enum class TTextEncoding { Ansi, Utf8, Utf8Bom, Utf16LE, Utf16BE };
// Throws EConversion naming the encoding and the accepted names for any other name.
TTextEncoding ParseEncodingName(const std::string& name);

// A text file written through one buffered stream with a byte-order mark and one of the five
// encodings. Subclasses assemble each record in Line and pass text to WriteText.
class TFlatFileWriter : public TFileWriter {
 public:
  TFlatFileWriter();
  ~TFlatFileWriter() override;

  // Flushes and closes the file and puts it in place (an earlier file becomes the ".bak"
  // copy); a failing close (a full disk) throws and leaves the destination as it was.
  void AfterWork() override;
  // Drops the temporary file; the destination keeps what it held.
  void AbortWork() noexcept override;

  // Folder, new empty file under a temporary name beside the destination (platform's
  // TStagedFile: a destination that is not a regular file, or that another run is writing, is
  // refused), byte-order mark. Throws platform::EOutputFile "I/O error <code>: <reason>
  // ("<destination>")" when the file cannot be created and EConversion for an unknown encoding.
  void OpenFile();
  void WriteBom();
  // The text in the file's encoding; no mark, line ends are part of the text.
  void WriteText(std::string_view text);
  bool IsOpen() const { return FStream.IsOpen(); }

 protected:
  std::string& Line() { return FLine; }
  // Each writer shows every value of a record here: a value with characters that the file's
  // encoding cannot hold (only "ANSI" lacks some; they become "?") counts for its column once
  // the record's text is written (WriteText), and AfterWork logs each such column once, with the
  // count. A record begins with ForgetNotedValues, so a row given up midway counts for nothing.
  void NoteValue(int columnIndex, std::string_view value) {
    if (FOpenEncoding == TTextEncoding::Ansi) NoteAnsiValue(columnIndex, value);
  }
  void ForgetNotedValues() { FNotedColumns.clear(); }

 private:
  void NoteAnsiValue(int columnIndex, std::string_view value);
  void LogLostCharacters() const;

  std::string FLine;  // the record being assembled
  platform::TOutputFile FStream;
  platform::TStagedFile FStaged;  // the temporary file and the destination's lock
  TTextEncoding FOpenEncoding = TTextEncoding::Utf16LE;
  std::unique_ptr<platform::TWindows1252Encoder> FAnsiEncoder;
  std::string FEncoded;                    // reused buffer of the encoded text
  std::vector<std::int64_t> FLostValues;   // per column: values that lost characters
  std::vector<std::size_t> FNotedColumns;  // such values of the record being assembled
};

}  // namespace conversion
