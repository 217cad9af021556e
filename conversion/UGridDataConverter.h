// The record loop over a grid of rows and columns: copies each column of each row from the
// item's reader to its writer and sorts failures into read, set-value and write errors; the raw
// values of rows the writer refused go to the bad-row file.
#pragma once

#include "conversion/UIterativeConverter.h"

#include <string>
#include <vector>

namespace conversion {

class TBadFileCreator;
class TConvertItem;
class TDataReader;
class TDataWriter;

class TGridDataConverter : public TIterativeConverter {
 public:
  // The item is configured (the session's ConfigOne) before Execute.
  void SetItem(TConvertItem* item) { FItem = item; }
  TConvertItem* Item() const { return FItem; }
  // The file a stop left as it was (empty when the item's output was kept).
  const std::string& KeptDestination() const { return FKeptDestination; }

 protected:
  void Init() override;
  // Counts, starts the status, begins the writer (a shared output's first begun item only) and
  // moves to row 1.
  void StartConvert() override;
  // Finishes the writer (a shared output's last item only). A failing finish fails the item:
  // it is reported and thrown again. A stopped item that would replace a file standing there
  // before throws its own output away instead: the earlier file stays as it was.
  void EndConvert() override;
  // Ends the bad-row file and closes the reader.
  void Cleanup() override;
  // Throws away the item's own output and the reader's large-object files; a shared output is
  // the executor's to give up.
  void Abort() noexcept override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool IsTotalUnknown() const override;
  void CalcTotalRows() override;
  std::int64_t GetCurrentIndex() const override;

 private:
  void HandleSetValueError(int column, const std::string& value, const std::exception& error);
  void HandleWriteError(const std::exception& error);
  void HandleTakenBackRow(const std::vector<std::string>& values, const std::string& message);

  TConvertItem* FItem = nullptr;  // not owned
  int FColumnCount = 0;
  TDataReader* FReader = nullptr;
  TDataWriter* FWriter = nullptr;
  TBadFileCreator* FBadFileCreator = nullptr;
  std::string FValue;  // reused per cell
  // By column: the writer takes its numbers as numbers (TDataWriter::TakesNumbers).
  std::vector<char> FNumberColumns;
  std::string FKeptDestination;
};

}  // namespace conversion
