/*
 * Prepares one item for conversion by joining the source's reader to the destination's writer, and
 * guards the output that several items share. Prepare picks both and may put a row window in front
 * of the reader; DoAfterDataReaderOpen makes the checks that need an open reader. With a shared
 * output the first item's writer is kept and reused until FinishSharedOutput completes it or
 * FailSharedOutput discards it.
 */
#include "conversion/UConvertItem.h"

#include "conversion/EConversion.h"
#include "conversion/UDestOptions.h"
#include "conversion/URunOptions.h"
#include "conversion/USourceOptions.h"

#include "foundation/ULog.h"

#include "platform/TextCase.h"

namespace conversion {

namespace {

void Debug(const std::string& text) {
  foundation::TLog::Global().Debug(text);
}

}  // namespace

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

bool TConvertItem::IsSharedOutput() const {
  return FDestOptions != nullptr && FDestOptions->SharedOutput();
}

bool TConvertItem::IsLastItem() const {
  return FDestOptions != nullptr && FDestOptions->IsLastItem();
}

void TConvertItem::Prepare() {
  try {
    // A failure at any step is passed on unchanged, but only after the source's reader has been
    // closed.
    PrepareReaderAndWriter();
  } catch (...) {
    // The source may be open for the run already (a query's reader, its transaction with it).
    if (TDataReader* reader = FSourceOptions->BaseReader()) reader->Close();
    throw;
  }
}

void TConvertItem::PrepareReaderAndWriter() {
  Debug("SourceOptions.PrepareConvert");
  foundation::TLog::GetLogger("cmdline").Info("SourceOptions.PrepareConvert");
  FSourceOptions->PrepareConvert();
  Debug("SourceOptions.DataReader");
  FDataReader = FSourceOptions->DataReader();
  if (FDataReader == nullptr) throw EConversion("The source has no data reader (no connection?)");
  // With tables T1 and T2 into one file, T1 prepares the destination and leaves its writer in
  // FSharedWriter. T2 takes that writer and skips PrepareConvert, which would set the destination
  // up again.
  if (!IsSharedOutput() || FSharedWriter == nullptr) {
    Debug("DestOptions.PrepareConvert");
    FDestOptions->PrepareConvert();
    Debug("DestOptions.DataWriter");
    FDataWriter = FDestOptions->DataWriter();
    if (IsSharedOutput()) FSharedWriter = FDataWriter;
  } else {
    FDataWriter = FSharedWriter;
  }
  if (FDataWriter == nullptr) throw EConversion("The destination has no data writer");
  FDataWriter->SetSourceType(FSourceType);
  Debug("ConfigDataReaderWithConvertRowsSelectOptions");
  ConfigDataReaderWithConvertRowsSelectOptions();
  // Must follow the window setup, as FDataReader may now be the window. A window asks for the
  // total in any case because CheckSkipRows compares against it.
  FDataReader->SetTotalWanted(FTotalWanted || FRowWindow != nullptr);
  if (FDataWriter->NeedInitBySourceTableStruct()) {
    Debug("FDataWriter.InitBySourceTableStruct");
    FDataWriter->InitBySourceTableStruct(FSourceOptions->TableStruct());
  }
  if (FIsMultiItem && FDataWriter->NeedReadSourceSample()) {
    Debug("FDataWriter.ReadSourceSample");
    FDataWriter->ReadSourceSample(FSourceOptions->SampleRows());
  }
  LogDescriptions();
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions() {
  // Drops the window of an earlier preparation; FDataReader already points to the source's own
  // reader again.
  FRowWindow.reset();
  if (FRowsSelectOptions == nullptr ||
      platform::LowerCaseText(FRowsSelectOptions->LoadRowsType()) != "part")
    return;
  const int skip = FRowsSelectOptions->SkipRows();
  // Skipping 10 rows makes row 11 the first one. The cast comes before the addition, so the
  // largest int does not overflow.
  FRowWindow = std::make_unique<TPartRowDataReader>(*FDataReader, FRowsSelectOptions->LoadRows(),
                                                    static_cast<std::int64_t>(skip) + 1);
  // The window is owned by FRowWindow, so this pointer is valid only until the next reset.
  FDataReader = FRowWindow.get();
}

void TConvertItem::CheckSkipRows() const {
  if (!FRowWindow) return;
  // The total is known only once the reader is open; an unknown one (negative) is no reason
  // to fail, and the window still starts after the skipped rows.
  const std::int64_t total = FRowWindow->Inner().GetTotalRows();
  const std::int64_t skip = FRowWindow->FirstRow() - 1;
  // Skipping 10 of 10 rows fails, while 10 of 11 leaves one row. Skipping none is accepted even
  // for an empty source.
  if (total >= 0 && skip > 0 && skip >= total)
    throw EConversion("Error: Skip rows (" + std::to_string(skip) + ") >= Total rows (" +
                      std::to_string(total) + ")");
}

void TConvertItem::DoAfterDataReaderOpen() {
  // Comes first, so a window beyond the end fails before the bad-row file is set up.
  CheckSkipRows();
  FBadFileCreator->Init(*FDataReader);
  CheckColumnCount();
}

void TConvertItem::CheckColumnCount() {
  const int readColumns = FDataReader->GetColumnCount();
  const int writeColumns = FDataWriter->GetColumnCount();
  // Spare columns in the destination are accepted; only a source column without a place to go is
  // an error.
  if (writeColumns >= readColumns) return;
  throw EConversion("ReadColumnCount: " + std::to_string(readColumns) + " > WriteColumnCount: " +
                    std::to_string(writeColumns) + ", SourceOptions.SelectedColumnCount: " +
                    std::to_string(FSourceOptions->SelectedColumnCount()) +
                    ", SourceOptions.OriginColumnCount: " +
                    std::to_string(FSourceOptions->OriginColumnCount()) + ". ");
}

bool TConvertItem::ShouldConvert() const {
  return FDestOptions->ShouldConvert();
}

int TConvertItem::GetErrorsToAllow() const {
  // Without these options the limit is 0.
  return FMiscOptions == nullptr ? 0 : FMiscOptions->ErrorsToAllow();
}

void TConvertItem::LogDescriptions() const {
  Debug(FSourceOptions->GetDescription());
  Debug(FDestOptions->GetDescription());
  Debug(FDataReader->GetDescription());
  Debug(FDataWriter->GetDescription());
}

void TConvertItem::ResetSharedOutput() {
  FSharedWriter = nullptr;
  FSharedWriterBegun = false;
  FSharedOutputFailed = false;
}

void TConvertItem::FinishSharedOutput() {
  if (!FSharedWriterBegun || FSharedWriter == nullptr) return;
  // The pointer is saved because the reset clears the member. Resetting before AfterWork means a
  // failing finish leaves no writer behind to be finished a second time.
  TDataWriter* writer = FSharedWriter;
  ResetSharedOutput();
  try {
    writer->AfterWork();
  } catch (...) {
    writer->AbortWork();
    throw;
  }
}

void TConvertItem::FailSharedOutput() noexcept {
  // A writer that has not begun has nothing to take back, so it is only forgotten.
  if (FSharedWriterBegun && FSharedWriter != nullptr) FSharedWriter->AbortWork();
  FSharedWriter = nullptr;
  FSharedWriterBegun = false;
  // Stays set until ResetSharedOutput, marking the output as lost for the items that follow.
  FSharedOutputFailed = true;
}

}  // namespace conversion
