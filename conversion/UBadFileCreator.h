// The bad-row file of an item: the raw values of the rows the data writer refused, as CSV in
// UTF-8 with a byte-order mark. Created at the first bad row, deleted at the end when no row
// went into it (so a file an earlier run left behind does not outlive a clean run).
#pragma once

#include "conversion/UTxtWriter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace conversion {

class TDataReader;

class TBadFileCreator {
 public:
  TBadFileCreator();
  ~TBadFileCreator();

  // File name and column names from the reader (opened already).
  void Init(TDataReader& reader);
  void StartCreate() { FWritten = false; }
  // Writes the reader's raw values of the current row, opening the file on the first call. A
  // row that cannot be written is logged at error level and throws EConversion: losing rows
  // silently would report a clean item.
  void WriteBadRecord();
  // The same for a row the writer took back after the reader had moved on: its values as the
  // writer had them.
  void WriteBadValues(const std::vector<std::string>& values);
  // Closes the file and deletes it when no row was written. A failing close is logged at
  // error level and throws EConversion.
  void EndCreate();

  const std::string& FileName() const { return FFileName; }
  bool Written() const { return FWritten; }
  TTxtWriter& Writer() { return *FWriter; }

 private:
  void OpenOnDemand();
  void WriteRow(const std::function<std::string(int column)>& valueOf);

  std::string FFileName;
  bool FWritten = false;
  TDataReader* FReader = nullptr;  // not owned
  std::unique_ptr<TTxtWriter> FWriter;
  int FColumnCount = 0;
  bool FOpen = false;
};

}  // namespace conversion
