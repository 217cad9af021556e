// Source side of a session: which columns of the source are taken and under which names, the
// column names and sample rows read from the source, the table structure and the data reader;
// and the source set above it (one item or many).
#pragma once

#include "conversion/UDataConvertModel.h"
#include "conversion/UDataReader.h"
#include "conversion/URunOptions.h"
#include "conversion/UTableStruct.h"

#include <memory>
#include <string>
#include <vector>

namespace conversion {

constexpr int kSampleRowCount = 10;  // rows read for column names and sample values

class TSourceOptions : public TDataConvertModel {
 public:
  TSourceOptions();
  ~TSourceOptions() override;

  // "Columns" (1-based indexes joined by "|"), "SelectedColumnNames", "MapColumns".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  // Reads the column names and up to 10 sample rows; without a reader the source stays empty.
  void Refresh() override;
  std::string GetDescription() const override;

  virtual std::unique_ptr<TTableStruct> InitTableStruct();
  // The reader of the run: the reader itself when all columns are selected, else a column reader
  // over the selection. Null when the source has no reader.
  virtual TDataReader* DataReader();
  // Null when no reader can be made (e.g. no database connection).
  virtual std::unique_ptr<TDataReader> CreateDataReader() = 0;
  virtual void SetupDataReader() = 0;
  virtual void SetupSampleReader() { SetupDataReader(); }
  virtual void LoadTableStruct();
  virtual std::vector<std::string> GetSelectedOriginColumnNames() const;
  // A selected index beyond the source's columns clears the index selection (all columns are
  // then taken); a warning names the column.
  virtual void ValidateColumnSelection();
  virtual bool HasColumnNames() const { return true; }
  virtual void BeforePrepareConvert() {}
  // The refresh of PrepareConvert, which the run follows: Refresh, unless a source learns its
  // columns only by opening its reader for the run.
  virtual void RefreshForRun() { Refresh(); }
  // Position of the name among the origin names without regard to case; -1 when absent.
  virtual int IndexOfColumn(const std::string& name) const;
  virtual void RefreshTableStruct() { LoadTableStruct(); }
  virtual std::string GetSourceDescription() const = 0;
  virtual std::string GetItemName() const = 0;
  virtual void SetItemName(const std::string& name) = 0;
  virtual void SetSourceStoreValue(const std::string& kind, const std::string& value) = 0;
  virtual std::string GetSourceStoreValue(const std::string& kind) const = 0;

  // Refresh for the run (RefreshForRun), validate the selection (all columns when none), fill the
  // table structure and set up the reader.
  void PrepareConvert();
  void ClearSourceInfo();
  void ClearColumnsIfNotMapped();
  // Rebuilds the indexes from the selected names; a name the source lacks gives -1 (an empty
  // output column) and a warning naming it.
  void UpdateColumnIndexes();
  void SelectAllColumns();
  bool AllColumnsSelected() const;
  int SelectedColumnCount() const { return static_cast<int>(FSelectedIndexes.size()); }
  int OriginColumnCount() const { return static_cast<int>(FOriginNames.size()); }
  bool IsColumnSelected(int index) const { return SelectedPositionOf(index) >= 0; }
  int SelectedPositionOf(int index) const;
  void ClearSelectedColumns();
  void AddSelectedColumn(int sourceColumnIndex, const std::string& sourceColumnName);

  const std::string& SetType() const { return FSetType; }
  void SetSetType(std::string value) { FSetType = std::move(value); }
  const std::string& ItemName() const { return FItemName; }
  const std::string& OriginItemName() const { return FOriginItemName; }
  void SetItemNames(const std::string& itemName, const std::string& originItemName);
  bool MapColumns() const { return FMapColumns; }
  void SetMapColumns(bool value) { FMapColumns = value; }
  const std::vector<int>& SelectedIndexes() const { return FSelectedIndexes; }
  void SetSelectedIndexes(std::vector<int> value) { FSelectedIndexes = std::move(value); }
  const std::vector<std::string>& SelectedNames() const { return FSelectedNames; }
  void SetSelectedNames(std::vector<std::string> value) { FSelectedNames = std::move(value); }
  const std::vector<std::string>& OriginNames() const { return FOriginNames; }
  const TSampleRows& SampleRows() const { return FSampleRows; }
  void SetOriginNames(std::vector<std::string> names) { FOriginNames = std::move(names); }
  // Rows read for a page (a database source's Refresh reads names only).
  void SetSampleRows(TSampleRows rows) { FSampleRows = std::move(rows); }
  TTableStruct& TableStruct();
  // The source's own reader, created on first use; null when none can be made.
  TDataReader* BaseReader();
  // Large objects of a database source: "ExportBlob", "ExportClob", "ToSeparateFile",
  // "FolderRoot", "FolderFileCount". The database sources load and save them with their own
  // keys and hand them to their reader.
  TBlobUnloadOptions& LobOptions() { return FLobOptions; }
  const TBlobUnloadOptions& LobOptions() const { return FLobOptions; }

 private:
  std::string FSetType = "SetType1To1";
  std::string FItemName;
  std::string FOriginItemName;
  bool FMapColumns = false;
  std::vector<int> FSelectedIndexes;        // 0-based, in output order
  std::vector<std::string> FSelectedNames;  // parallel to the indexes
  std::vector<std::string> FOriginNames;
  TSampleRows FSampleRows;
  std::unique_ptr<TDataReader> FDataReader;
  bool FReaderCreated = false;
  std::unique_ptr<TTableStruct> FTableStruct;
  TPartColumnDataReaderAdapter FColumnAdapter;
  TBlobUnloadOptions FLobOptions;
};

// One or many source items around one source options object of the item type.
class TSourceSetOptions : public TDataConvertModel {
 public:
  // The source options come from the session object factory.
  explicit TSourceSetOptions(const std::string& sourceType);
  ~TSourceSetOptions() override;

  virtual void SetSucceededItems(const std::string& /*items*/) {}
  virtual void SelectItem(int index) = 0;
  virtual int GetItemCount() const = 0;
  virtual std::string GetSourceDescription() const = 0;

  const std::string& SourceType() const { return FSourceType; }
  TSourceOptions& SourceOptions() const { return *FSourceOptions; }

 private:
  std::string FSourceType;
  std::unique_ptr<TSourceOptions> FSourceOptions;
};

// The trimmed text cut at each separator; an empty text gives no items.
std::vector<std::string> SplitTrimmed(const std::string& text, char separator);
std::string JoinTexts(const std::vector<std::string>& items, const std::string& separator);
// Logs a warning on the Global logger.
void LogWarning(const std::string& text);

}  // namespace conversion
