#include "conversion/UGridDataConverter.h"

#include "conversion/EConversion.h"
#include "conversion/UConvertItem.h"
#include "conversion/UDataWriter.h"

#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"

#include "platform/LongWork.h"
#include "platform/OutputFile.h"
#include "platform/Utf16.h"

#include <algorithm>

namespace conversion {

namespace {

// Write failures beyond this count are no longer logged one by one.
constexpr std::int64_t kDetailedWriteErrors = 20;

void Debug(const std::string& text) {
  foundation::TLog::Global().Debug(text);
}

}  // namespace

void TGridDataConverter::Init() {
  // Nothing of an earlier item is thrown away when this one fails early.
  FReader = nullptr;
  FWriter = nullptr;
  Debug("TGridDataConverter.Init ConvertItem.Prepare");
  FItem->Prepare();
  Debug("TGridDataConverter.Init DataReader");
  FReader = FItem->DataReader();
  Debug("TGridDataConverter.Init DataWriter");
  FWriter = FItem->DataWriter();
  Debug("TGridDataConverter.Init BadFileCreator");
  FBadFileCreator = &FItem->BadFileCreator();
  // Rows a writer takes back later (a batch the database refused) count as this item's.
  FWriter->SetRowErrorHandler(
      [this](const std::vector<std::string>& values, const std::string& message) {
        HandleTakenBackRow(values, message);
      });
  SetErrorsToAllow(FItem->GetErrorsToAllow());
  Status().SetSourceDescription(FReader->GetSourceDescription());
  Status().SetDestDescription(FWriter->GetDestDescription());
  Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
  Debug("TGridDataConverter.Init DataReader.Open");
  FReader->Open();
  Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  FItem->DoAfterDataReaderOpen();
  Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
  FBadFileCreator->StartCreate();
  FColumnCount = FReader->GetColumnCount();
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  try {
    if (!FItem->IsSharedOutput() || !FItem->SharedWriterBegun()) {
      Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
      FWriter->BeforeWork();
      if (FItem->IsSharedOutput()) FItem->SetSharedWriterBegun(true);
    }
    FNumberColumns.assign(static_cast<std::size_t>(std::max(FColumnCount, 0)), 0);
    for (int column = 0; column < FColumnCount; ++column)
      FNumberColumns[static_cast<std::size_t>(column)] = FWriter->TakesNumbers(column);
    Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
    // Row 1 is where a row window skips its rows, whatever the total says.
    FReader->GotoIndex(1);
    Debug("TGridDataConverter.StartConvert Done");
  } catch (const platform::ELongWorkStopped&) {
    throw;  // the user's stop before the first row: no error of the item
  } catch (const std::exception& error) {
    ReportException(error.what());
    throw EConversion(error.what());
  }
}

void TGridDataConverter::EndConvert() {
  try {
    Debug("TGridDataConverter.EndConvert DataReader.EndRead");
    FReader->EndRead();
  } catch (const std::exception& error) {
    // A read that does not end cleanly is no converted item: the output is not finished.
    ReportException(error.what());
    throw EConversion(error.what());
  }
  FKeptDestination.clear();
  if (!FItem->IsSharedOutput() && IsStopped()) FKeptDestination = ExistingFileDestination(*FWriter);
  try {
    if (!FKeptDestination.empty()) {
      // A complete earlier file is worth more than the first rows of a run the user stopped.
      Debug("TGridDataConverter.EndConvert DataWriter.AbortWork after a stop");
      FWriter->AbortWork();
    } else if (!FItem->IsSharedOutput()) {
      Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
      FWriter->AfterWork();
    } else if (FItem->IsLastItem() && !IsStopped()) {
      // A stopped shared output is the executor's to finish or to throw away.
      Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
      FItem->FinishSharedOutput();
    }
  } catch (const std::exception& error) {
    // An unfinished or unclosed file is not a converted item.
    ReportException(error.what());
    throw EConversion(error.what());
  }
  // Rows taken back while the writer finished are errors of this item.
  Status().SetConvertedRows(std::max<std::int64_t>(RecordsDone() - Status().ErrorCount(), 0));
  Debug("TGridDataConverter.EndConvert Done");
  if (FBadFileCreator->Written())
    ReportException("Please see the Bad File: " + FBadFileCreator->FileName() + ".");
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::Cleanup() {
  // The writer may outlive this loop: no row reaches a loop that has ended.
  if (FWriter != nullptr) FWriter->SetRowErrorHandler({});
  std::string badFileError;
  if (FBadFileCreator != nullptr) {
    try {
      FBadFileCreator->EndCreate();
    } catch (const std::exception& error) {
      badFileError = error.what();
    }
  }
  if (FReader != nullptr) FReader->Close();
  if (!badFileError.empty()) throw EConversion(badFileError);
}

void TGridDataConverter::Abort() noexcept {
  if (FWriter != nullptr && !FItem->IsSharedOutput()) {
    // Rows since the writer's last commit are rolled back with it: not written after all.
    const std::int64_t lost = FWriter->RowsNotDurable();
    FWriter->AbortWork();
    Status().SetConvertedRows(std::max<std::int64_t>(Status().ConvertedRows() - lost, 0));
  }
  if (FReader != nullptr) FReader->RemoveWrittenFiles();
}

bool TGridDataConverter::HasNext() {
  return FReader->HasNext();
}

void TGridDataConverter::Next() {
  FReader->Next();
}

bool TGridDataConverter::IsTotalUnknown() const {
  return FReader->IsTotalUnknown() || Status().TotalRows() < 0;
}

void TGridDataConverter::CalcTotalRows() {
  Status().SetTotalRows(FReader->GetTotalRows());
  Debug("CalcTotalRows: " + std::to_string(Status().TotalRows()));
}

std::int64_t TGridDataConverter::GetCurrentIndex() const {
  return FReader->GetCurrentIndex();
}

void TGridDataConverter::ConvertOneRecord() {
  FWriter->BeginRecord();
  for (int column = 0; column < FColumnCount; ++column) {
    bool isNull = false;
    bool isNumber = false;
    double number = 0;
    try {
      if (static_cast<std::size_t>(column) >= FNumberColumns.size() ||
          FNumberColumns[static_cast<std::size_t>(column)] == 0) {
        isNull = !FReader->ReadCell(column, FValue);
      } else {
        isNull = FReader->IsNull(column);
        if (isNull)
          FValue.clear();
        else if (FReader->ReadNumber(column, number))
          isNumber = true;  // a number the writer takes needs no text
        else
          FReader->ReadFilteredValue(column, FValue);
      }
    } catch (const std::exception& error) {
      Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" +
            std::to_string(column) + ")");
      Status().IncErrorCount();
      ReportRecordError("Read Data Error, at: " + FReader->GetPositionText(), error);
      return;
    }
    try {
      if (isNull)
        FWriter->SetNull(column);
      else if (isNumber)
        FWriter->SetNumber(column, number);
      else
        FWriter->SetValue(column, FValue);
    } catch (const std::exception& error) {
      // The message shows the value as text.
      if (isNumber) FReader->ReadFilteredValue(column, FValue);
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(column) +
            ")");
      HandleSetValueError(column, FValue, error);
      return;
    }
  }
  try {
    FWriter->Write();
  } catch (const platform::EOutputFile&) {
    // The output itself failed (a full disk): no row can reach it any more, the item fails.
    throw;
  } catch (const EDestinationFailure&) {
    throw;  // likewise for a destination table
  } catch (const std::exception& error) {
    const std::int64_t errors = Status().ErrorCount();
    if (errors < kDetailedWriteErrors)
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + FReader->GetPositionText() +
            ": " + error.what());
    else if (errors == kDetailedWriteErrors)
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    HandleWriteError(error);
  }
}

void TGridDataConverter::HandleSetValueError(int column, const std::string& value,
                                             const std::exception& error) {
  Status().IncErrorCount();
  const std::string text = "Set Value Error, at " + FReader->GetPositionText() +
                           ", Col: " + std::to_string(column) + " [" +
                           FReader->GetFieldName(column) + "]" + ", Value: " + value;
  FBadFileCreator->WriteBadRecord();
  ReportRecordError(text, error);
}

void TGridDataConverter::HandleTakenBackRow(const std::vector<std::string>& values,
                                            const std::string& message) {
  Status().IncErrorCount();
  std::string text =
      "Write Data Error, in the batch written at: " + FReader->GetPositionText() + "\r\n";
  for (std::size_t column = 0; column < values.size(); ++column) {
    const std::string value = foundation::TrimText(values[column]);
    text += "Col: " + std::to_string(column) + "  Value: " + value +
            "  Length: " + std::to_string(platform::Utf16Length(value)) + "\r\n";
  }
  FBadFileCreator->WriteBadValues(values);
  ReportRecordError(text, EConversion(message));
}

void TGridDataConverter::HandleWriteError(const std::exception& error) {
  Status().IncErrorCount();
  std::string text = "Write Data Error, at: " + FReader->GetPositionText() + "\r\n";
  for (int column = 0; column < FColumnCount; ++column) {
    const std::string value = foundation::TrimText(FReader->GetValue(column));
    text += "Col: " + std::to_string(column) + "  Value: " + value +
            "  Length: " + std::to_string(platform::Utf16Length(value)) + "\r\n";
  }
  FBadFileCreator->WriteBadRecord();
  ReportRecordError(text, error);
}

}  // namespace conversion
