// The record loop's template: set up, start, loop while rows remain and no stop condition
// holds (stop, error limit), end, clean up. It owns the item's status.
#pragma once

#include "conversion/UConvertStatus.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace conversion {

class TIterativeConverter {
 public:
  TIterativeConverter() = default;
  virtual ~TIterativeConverter();
  TIterativeConverter(const TIterativeConverter&) = delete;
  TIterativeConverter& operator=(const TIterativeConverter&) = delete;

  // Runs one item. Exceptions of Init, StartConvert, the loop and EndConvert propagate after
  // Abort and Cleanup have run.
  bool Execute();
  // The status was started for the current item: its counters and times are this item's.
  bool Started() const { return FStarted; }
  // Takes effect before the next row.
  void Stop() { FStopped = true; }
  bool IsStopped() const { return FStopped; }

  TConvertStatus& Status() { return FStatus; }
  const TConvertStatus& Status() const { return FStatus; }
  std::int64_t RecordsDone() const { return FRecordsDone; }
  const std::string& CurrentStep() const { return FCurrentStep; }
  int ErrorsToAllow() const { return FErrorsToAllow; }
  void SetErrorsToAllow(int value) { FErrorsToAllow = value; }
  // The row after which the error limit stopped the item, in the numbering of its error lines;
  // 0 when it did not. The reader still had rows then: the rows after it were not converted.
  std::int64_t ErrorLimitRow() const { return FErrorLimitRow; }
  // How many rows the error limit left out (at least 1 after such a stop); -1 when they could
  // not be counted (see RowsLeftOutFailure) or the limit did not stop the item.
  std::int64_t RowsLeftOut() const { return FRowsLeftOut; }
  // Why the rows left out could not be counted (a stop, the source's error).
  const std::string& RowsLeftOutFailure() const { return FRowsLeftOutFailure; }

 protected:
  virtual void Init() {}
  virtual void StartConvert();
  virtual void EndConvert();
  virtual void Cleanup() {}
  // The item failed: what it wrote is thrown away (before Cleanup). Never throws.
  virtual void Abort() noexcept {}
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  // An unknown total (negative) reads to the end of the data.
  virtual bool IsTotalUnknown() const { return FStatus.TotalRows() < 0; }
  virtual void CalcTotalRows() = 0;
  virtual std::int64_t GetCurrentIndex() const = 0;

  // Stopped, then the error limit; tested before every row. The counted total only drives
  // progress: the rows end where the reader's result ends (a count taken before may be stale).
  bool ShouldStop();
  bool ErrorLimitExceeded();
  // ErrorText := "On record index <i>, " + message; OnError; logged at error level. i is the
  // reader's current index, or the row the error limit stopped the item at.
  void ReportException(const std::string& message);
  void ReportRecordError(const std::string& text, const std::exception& error);
  void LogRecordError(const std::exception& error);
  void DoAfterConvertOneRecord();
  void UpdateConvertedCount();

 private:
  void ConvertRecords();
  // After the error limit stopped the loop: the rest of the rows moved past without being
  // converted, to count them (the source is read on to its end, under its own bounds).
  void CountRowsLeftOut();

  bool FStopped = false;
  bool FStarted = false;
  std::int64_t FErrorLimitRow = 0;
  std::int64_t FRowsLeftOut = -1;
  std::string FRowsLeftOutFailure;
  int FErrorsToAllow = 0;  // 0 or less: no limit
  TConvertStatus FStatus;
  int FLoggedErrors = 0;
  std::int64_t FRecordsDone = 0;
  std::string FCurrentStep;
};

// Called after every row of every record loop (the window mode lets its windows work there, so
// Stop acts between rows); an empty function removes it.
void SetRecordPump(std::function<void()> pump);

}  // namespace conversion
