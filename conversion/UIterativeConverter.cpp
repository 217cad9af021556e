#include "conversion/UIterativeConverter.h"

#include "foundation/ULog.h"

#include <algorithm>

namespace conversion {

namespace {

// At most this many row errors per item reach the process log; every one reaches the outputers.
constexpr int kMaxLoggedErrors = 5;

std::function<void()>& RecordPump() {
  static std::function<void()> pump;
  return pump;
}

}  // namespace

void SetRecordPump(std::function<void()> pump) {
  RecordPump() = std::move(pump);
}

TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Execute() {
  FStarted = false;
  FErrorLimitRow = 0;
  FRowsLeftOut = -1;
  FRowsLeftOutFailure.clear();
  FStatus.MarkBegin();
  try {
    Init();
    StartConvert();
    ConvertRecords();
    EndConvert();
  } catch (...) {
    Abort();
    // The first failure is the item's; a second one while cleaning up is only logged.
    try {
      Cleanup();
    } catch (const std::exception& error) {
      foundation::TLog::Global().Error(error.what());
    }
    throw;
  }
  Cleanup();
  return true;
}

void TIterativeConverter::ConvertRecords() {
  FRecordsDone = 0;
  FCurrentStep = "HasNext";
  while (HasNext() && !ShouldStop()) {
    FCurrentStep = "ConvertOneRecord";
    ConvertOneRecord();
    FCurrentStep = "DoAfterConvertOneRecord";
    DoAfterConvertOneRecord();
    FCurrentStep = "Next";
    Next();
    ++FRecordsDone;
    if (const auto& pump = RecordPump()) pump();
    FCurrentStep = "HasNext";
  }
  if (FErrorLimitRow > 0) CountRowsLeftOut();
}

void TIterativeConverter::CountRowsLeftOut() {
  // The reader stands on the first row left out (HasNext held when the limit stopped the loop).
  // Nothing of these rows reaches the output, the bad-row file or the row counts.
  std::int64_t rows = 0;
  try {
    while (!FStopped && HasNext()) {
      ++rows;
      Next();
      if (const auto& pump = RecordPump()) pump();
    }
  } catch (const std::exception& error) {
    // The item's rows were converted already: whatever ends the source now (a later row the
    // server fails on, a stall) leaves the count unknown. A source that can not end its read
    // fails the item when the read ends.
    FRowsLeftOutFailure = error.what();
  }
  if (FStopped && FRowsLeftOutFailure.empty()) FRowsLeftOutFailure = "Stopped";
  if (!FRowsLeftOutFailure.empty()) {
    foundation::TLog::Global().Info("The rows after row " + std::to_string(FErrorLimitRow) +
                                    " were not counted: " + FRowsLeftOutFailure);
    return;
  }
  FRowsLeftOut = rows;
}

void TIterativeConverter::StartConvert() {
  FStopped = false;
  FLoggedErrors = 0;
  CalcTotalRows();
  FStatus.Start();
  FStarted = true;
}

void TIterativeConverter::EndConvert() {
  if (!FStopped) FStatus.AdjustTotalRows();
  FStatus.Finish();
}

bool TIterativeConverter::ShouldStop() {
  return FStopped || ErrorLimitExceeded();
}

bool TIterativeConverter::ErrorLimitExceeded() {
  if (FErrorsToAllow <= 0 || FStatus.ErrorCount() <= FErrorsToAllow) return false;
  // Tested before the next row: the reader stands on it, the last row read is the one before.
  FErrorLimitRow = std::max<std::int64_t>(GetCurrentIndex() - 1, 0);
  FStatus.SetMessage("Maxinum error count (" + std::to_string(FErrorsToAllow) + ") exceeded. ");
  foundation::TLog::Global().Info(FStatus.Message());
  FStatus.DoMessage();
  return true;
}

void TIterativeConverter::ReportException(const std::string& message) {
  // After the error limit stopped the item the reader has moved on to the end of the source to
  // count the rows left out: the row that stopped the item is the one to name.
  const std::int64_t index = FErrorLimitRow > 0 ? FErrorLimitRow : GetCurrentIndex();
  FStatus.SetErrorText("On record index " + std::to_string(index) + ", " + message);
  FStatus.DoError();
  foundation::TLog::Global().Error(message);
}

void TIterativeConverter::ReportRecordError(const std::string& text, const std::exception& error) {
  FStatus.SetErrorText(text + "\r\n" + error.what());
  FStatus.DoError();
  LogRecordError(error);
}

void TIterativeConverter::LogRecordError(const std::exception& error) {
  if (FLoggedErrors >= kMaxLoggedErrors) return;
  foundation::TLog::Global().Error(error.what());
  ++FLoggedErrors;
}

void TIterativeConverter::DoAfterConvertOneRecord() {
  UpdateConvertedCount();
  FStatus.DoProgress();
}

void TIterativeConverter::UpdateConvertedCount() {
  FStatus.SetConvertedRows(std::max<std::int64_t>(GetCurrentIndex() - FStatus.ErrorCount(), 0));
}

}  // namespace conversion
