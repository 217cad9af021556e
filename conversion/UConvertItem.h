// The one convert item a session reuses for every item of a run: binds the item's source and
// destination options for one run, takes the data reader and writer from them, applies the row
// window, hands the source's structure (and, for many items, sample rows) to the writer, and
// prepares the bad-row file. The record loop drives it.
#pragma once

#include "conversion/UBadFileCreator.h"
#include "conversion/UDataReader.h"
#include "conversion/UDataWriter.h"

#include "foundation/URttiUtil.h"

#include <memory>

namespace conversion {

class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TDestOptions;
class TSourceOptions;

class TConvertItem : public foundation::TObject {
 public:
  TConvertItem();
  ~TConvertItem() override;

  // Makes the reader and the writer ready. Of a shared output, the first item that prepares
  // makes the writer and the later items reuse it. On a failure the source's reader is closed.
  void Prepare();
  // LoadRowsType "part" (any case) wraps the reader in a window of LoadRows rows after
  // SkipRows.
  void ConfigDataReaderWithConvertRowsSelectOptions();
  // Once the reader is open: throws "Error: Skip rows (s) >= Total rows (t)" when a row
  // window's known total is too small; the bad-row file takes its name and columns from the
  // reader; then CheckColumnCount.
  void DoAfterDataReaderOpen();
  // Throws when the reader has more columns than the writer.
  void CheckColumnCount();
  bool ShouldConvert() const;
  int GetErrorsToAllow() const;
  void LogDescriptions() const;

  // Several items into one output: the writer was begun and is not finished yet.
  bool SharedWriterBegun() const { return FSharedWriterBegun; }
  TDataWriter* SharedWriter() const { return FSharedWriter; }
  void SetSharedWriterBegun(bool value) { FSharedWriterBegun = value; }
  // Forgets the shared writer (a new run, or the shared output was finished); a new run may
  // write a shared output again.
  void ResetSharedOutput();
  // Finishes a begun shared writer (AfterWork); nothing when none was begun. Throws what the
  // writer throws, after throwing its output away.
  void FinishSharedOutput();
  // An item of a run into one shared output failed: the output is thrown away (the
  // destination keeps what it held, also when no item had begun it yet) and no later item of
  // the run writes into it.
  void FailSharedOutput() noexcept;
  bool SharedOutputFailed() const { return FSharedOutputFailed; }
  bool IsSharedOutput() const;
  bool IsLastItem() const;

  // Whether the reader counts the rows beforehand when nothing else needs the total: a
  // progress bar does, a run from the command line does not. A row window always counts (its
  // skip is checked against the total).
  bool TotalWanted() const { return FTotalWanted; }
  void SetTotalWanted(bool value) { FTotalWanted = value; }

  bool IsMultiItem() const { return FIsMultiItem; }
  void SetIsMultiItem(bool value) { FIsMultiItem = value; }
  // The session's source type, handed to the writer when the item is prepared.
  const std::string& SourceType() const { return FSourceType; }
  void SetSourceType(std::string value) { FSourceType = std::move(value); }
  TSourceOptions* SourceOptions() const { return FSourceOptions; }
  void SetSourceOptions(TSourceOptions* value) { FSourceOptions = value; }
  TDestOptions* DestOptions() const { return FDestOptions; }
  void SetDestOptions(TDestOptions* value) { FDestOptions = value; }
  TConvertRowsSelectOptions* RowsSelectOptions() const { return FRowsSelectOptions; }
  void SetRowsSelectOptions(TConvertRowsSelectOptions* value) { FRowsSelectOptions = value; }
  TConvertMiscOptions* MiscOptions() const { return FMiscOptions; }
  void SetMiscOptions(TConvertMiscOptions* value) { FMiscOptions = value; }
  TDataReader* DataReader() const { return FDataReader; }
  TDataWriter* DataWriter() const { return FDataWriter; }
  TBadFileCreator& BadFileCreator() { return *FBadFileCreator; }

 private:
  void PrepareReaderAndWriter();
  void CheckSkipRows() const;
  std::string FSourceType;
  bool FIsMultiItem = false;
  bool FTotalWanted = true;
  // The session's models; not owned.
  TSourceOptions* FSourceOptions = nullptr;
  TDestOptions* FDestOptions = nullptr;
  TConvertRowsSelectOptions* FRowsSelectOptions = nullptr;
  TConvertMiscOptions* FMiscOptions = nullptr;
  TDataReader* FDataReader = nullptr;  // the options' reader or the row window over it
  TDataWriter* FDataWriter = nullptr;  // owned by the destination's export options
  std::unique_ptr<TPartRowDataReader> FRowWindow;
  std::unique_ptr<TBadFileCreator> FBadFileCreator;
  TDataWriter* FSharedWriter = nullptr;  // the writer of a shared output, once made
  bool FSharedWriterBegun = false;
  bool FSharedOutputFailed = false;
};

}  // namespace conversion
