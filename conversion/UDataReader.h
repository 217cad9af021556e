// The row source of a run: opens the source, tells the column names and the number of rows,
// moves row by row and gives each column's value as text. The source options and the record
// loop use only TDataReader; the filter readers wrap another reader to choose columns.
#pragma once

#include "foundation/URttiUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace conversion {

class TLobConvertOptions;

class TDataReader : public foundation::TObject {
 public:
  virtual std::int64_t GetCurrentIndex() const { return FCurrentIndex; }
  // " Row " + the current index.
  virtual std::string GetPositionText() const;
  virtual bool HasHeader() const { return FHasHeader; }
  // "DataReader class " + class name + CR LF + " Desc: " + GetSourceDescription.
  virtual std::string GetDescription() const;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Reopen() { Open(); }
  // The row count is a hint for readers that can limit what they read.
  virtual void OpenFirst(std::int64_t rowCount);
  virtual void GotoIndex(std::int64_t index) = 0;
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual std::string GetFieldName(int column) const = 0;
  // The raw value, as written to the bad-row file.
  virtual std::string GetValue(int column) const = 0;
  // The value as written to the output.
  virtual std::string FilteredValue(int column) const { return GetValue(column); }
  // FilteredValue into a string the caller reuses from cell to cell.
  virtual void ReadFilteredValue(int column, std::string& value) const {
    value = FilteredValue(column);
  }
  // True when the current row holds NULL in the column; its text is then empty. The flag
  // travels beside the text to the writer, which alone knows how its output shows NULL.
  virtual bool IsNull(int /*column*/) const { return false; }
  // IsNull and ReadFilteredValue in one call, as the record loop asks for every cell: false,
  // with value empty, for NULL.
  virtual bool ReadCell(int column, std::string& value) const {
    if (IsNull(column)) {
      value.clear();
      return false;
    }
    ReadFilteredValue(column, value);
    return true;
  }
  // The value as the double its text (ReadFilteredValue) stands for, when the source holds it
  // as a binary number a double holds exactly; false for any other value, whose text is read
  // instead. A writer that takes numbers gets them without a text made and parsed again.
  virtual bool ReadNumber(int /*column*/, double& /*value*/) const { return false; }
  // Negative when the number of rows is unknown.
  virtual std::int64_t GetTotalRows() const = 0;
  virtual int GetColumnCount() const = 0;
  virtual bool IsTotalUnknown() const { return false; }
  // Whether Open finds out the total (a count on the server may cost as much as a pass over
  // the rows). Without it the total is unknown and every row is still read.
  virtual void SetTotalWanted(bool /*wanted*/) {}
  virtual std::string GetSourceDescription() const = 0;
  virtual std::string GetBadFileName() const = 0;
  // The item failed: files the reader wrote for it beside the output (large objects in files
  // of their own) are removed. Never throws.
  virtual void RemoveWrittenFiles() noexcept {}
  // The rows wanted were read: the reader lets go of its source before the output is finished,
  // so that a source that fails to end (a database whose read will not end) fails the item
  // while the earlier output is still there. Close follows.
  virtual void EndRead() {}

  void SetHasHeader(bool value) { FHasHeader = value; }

 protected:
  void SetCurrentIndex(std::int64_t value) { FCurrentIndex = value; }

 private:
  bool FHasHeader = false;
  std::int64_t FCurrentIndex = 0;  // 1-based number of the current row; 0 before opening
};

// The settings a database reader takes from the source options before it opens.
class TDBReader : public TDataReader {
 public:
  virtual void SetFetchRows(int rows) = 0;
  virtual int GetFetchRows() const = 0;

  std::int64_t GetTotalRows() const override { return FTotalRows; }
  int GetColumnCount() const override { return static_cast<int>(FFieldNames.size()); }
  // "From Query: " + Sql, or "From Table: " + [Schema + "."] + TableName.
  std::string GetSourceDescription() const override;
  // <documents>/Brannoch/<table name in lower case>_bad.csv; the folder is created (one level).
  std::string GetBadFileName() const override;

  const std::string& SourceKind() const { return FSourceKind; }  // "Table" or "Query"
  void SetSourceKind(std::string value) { FSourceKind = std::move(value); }
  const std::string& Sql() const { return FSql; }
  void SetSql(std::string value) { FSql = std::move(value); }
  const std::string& Schema() const { return FSchema; }
  void SetSchema(std::string value) { FSchema = std::move(value); }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string value) { FTableName = std::move(value); }
  TLobConvertOptions* LobOptions() const { return FLobOptions; }
  void SetLobOptions(TLobConvertOptions* value) { FLobOptions = value; }
  const std::vector<std::string>& FieldNames() const { return FFieldNames; }
  void SetTotalWanted(bool wanted) override { FTotalWanted = wanted; }
  bool TotalWanted() const { return FTotalWanted; }

 protected:
  void SetTotalRows(std::int64_t value) { FTotalRows = value; }
  std::vector<std::string>& MutableFieldNames() { return FFieldNames; }

 private:
  std::int64_t FTotalRows = 0;  // -1 when counting failed or not wanted
  bool FTotalWanted = true;
  std::vector<std::string> FFieldNames;
  std::string FSourceKind;
  std::string FSql;
  std::string FSchema;
  std::string FTableName;
  TLobConvertOptions* FLobOptions = nullptr;  // not owned
};

// Wraps another reader (not owned) and forwards to it.
class TFilterDataReader : public TDataReader {
 public:
  explicit TFilterDataReader(TDataReader& inner) : FInner(&inner) {}

  std::int64_t GetCurrentIndex() const override { return FInner->GetCurrentIndex(); }
  std::string GetPositionText() const override { return FInner->GetPositionText(); }
  bool HasHeader() const override { return FInner->HasHeader(); }
  std::string GetDescription() const override;
  void Open() override { FInner->Open(); }
  void Close() override { FInner->Close(); }
  void GotoIndex(std::int64_t index) override { FInner->GotoIndex(index); }
  bool HasNext() override { return FInner->HasNext(); }
  void Next() override { FInner->Next(); }
  std::string GetFieldName(int column) const override { return FInner->GetFieldName(column); }
  std::string GetValue(int column) const override { return FInner->GetValue(column); }
  std::string FilteredValue(int column) const override { return FInner->FilteredValue(column); }
  void ReadFilteredValue(int column, std::string& value) const override {
    FInner->ReadFilteredValue(column, value);
  }
  bool IsNull(int column) const override { return FInner->IsNull(column); }
  bool ReadCell(int column, std::string& value) const override {
    return FInner->ReadCell(column, value);
  }
  bool ReadNumber(int column, double& value) const override {
    return FInner->ReadNumber(column, value);
  }
  std::int64_t GetTotalRows() const override { return FInner->GetTotalRows(); }
  void SetTotalWanted(bool wanted) override { FInner->SetTotalWanted(wanted); }
  int GetColumnCount() const override { return FInner->GetColumnCount(); }
  std::string GetSourceDescription() const override { return FInner->GetSourceDescription(); }
  std::string GetBadFileName() const override { return FInner->GetBadFileName(); }
  void RemoveWrittenFiles() noexcept override { FInner->RemoveWrittenFiles(); }
  void EndRead() override { FInner->EndRead(); }

  TDataReader& Inner() const { return *FInner; }

 private:
  TDataReader* FInner;
};

// The chosen inner columns, in output order; an index of -1 gives an empty name and NULL values
// (a selected column the source no longer has).
class TPartColumnDataReader : public TFilterDataReader {
 public:
  TPartColumnDataReader(TDataReader& inner, std::vector<int> columnIndexes)
      : TFilterDataReader(inner), FColumnIndexes(std::move(columnIndexes)) {}

  int GetColumnCount() const override { return static_cast<int>(FColumnIndexes.size()); }
  std::string GetFieldName(int column) const override;
  std::string GetValue(int column) const override;
  std::string FilteredValue(int column) const override;
  void ReadFilteredValue(int column, std::string& value) const override;
  bool IsNull(int column) const override;
  bool ReadCell(int column, std::string& value) const override;
  bool ReadNumber(int column, double& value) const override;

 private:
  std::vector<int> FColumnIndexes;
};

// A window of the inner reader's rows: FirstRow (1-based inner row) and at most RowCount rows.
// A RowCount of 0 or less means every row from FirstRow on.
class TPartRowDataReader : public TFilterDataReader {
 public:
  TPartRowDataReader(TDataReader& inner, std::int64_t rowCount, std::int64_t firstRow)
      : TFilterDataReader(inner), FRowCount(rowCount), FFirstRow(firstRow) {}

  // Inner total + 1 - FirstRow, at most RowCount, at least 0; negative (unknown) when the
  // inner total is unknown.
  std::int64_t GetTotalRows() const override;
  void GotoIndex(std::int64_t index) override { Inner().GotoIndex(index + FFirstRow - 1); }
  std::int64_t GetCurrentIndex() const override {
    return Inner().GetCurrentIndex() - FFirstRow + 1;
  }
  std::string GetPositionText() const override {
    return " Row " + std::to_string(GetCurrentIndex());
  }
  // With an unknown total the window ends itself: no row is offered past RowCount.
  bool HasNext() override;

  std::int64_t RowCount() const { return FRowCount; }
  std::int64_t FirstRow() const { return FFirstRow; }

 private:
  std::int64_t FRowCount;
  std::int64_t FFirstRow;
};

// Owns the column reader made last for the source options.
class TPartColumnDataReaderAdapter {
 public:
  // Frees the previous column reader and returns a new one over reader and indexes.
  TDataReader& Wrap(TDataReader& reader, std::vector<int> indexes);

 private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};

}  // namespace conversion
