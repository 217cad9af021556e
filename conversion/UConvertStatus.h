// The counters, times and texts of one item's run, with the events the outputers and progress
// windows attach to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace conversion {

class TConvertStatus {
 public:
  using TEvent = std::function<void(TConvertStatus& status)>;

  // The item begins (before its source is opened and its rows counted): the start time that
  // Start keeps, so that the elapsed time is the item's whole time.
  void MarkBegin();
  // Counters and texts cleared, start time taken (the one of MarkBegin when that was called
  // since the last Start), then OnStart.
  void Start();
  // End time taken, then OnEnd.
  void Finish();
  void DoError() { Fire(FOnError); }
  void DoMessage() { Fire(FOnMessage); }
  void DoProgress() { Fire(FOnProgress); }
  // Milliseconds since Start.
  double GetElapsed() const;
  // Without errors, a total that the rows did not meet becomes the rows converted.
  void AdjustTotalRows();

  void SetOnStart(TEvent event) { FOnStart = std::move(event); }
  void SetOnEnd(TEvent event) { FOnEnd = std::move(event); }
  void SetOnError(TEvent event) { FOnError = std::move(event); }
  void SetOnMessage(TEvent event) { FOnMessage = std::move(event); }
  void SetOnProgress(TEvent event) { FOnProgress = std::move(event); }

  std::int64_t TotalRows() const { return FTotalRows; }
  void SetTotalRows(std::int64_t value) { FTotalRows = value; }
  std::int64_t ConvertedRows() const { return FConvertedRows; }
  void SetConvertedRows(std::int64_t value) { FConvertedRows = value; }
  std::int64_t ErrorCount() const { return FErrorCount; }
  void IncErrorCount() { ++FErrorCount; }
  double StartTick() const { return FStartTick; }
  double EndTick() const { return FEndTick; }
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string value) { FMessage = std::move(value); }
  const std::string& ErrorText() const { return FErrorText; }
  void SetErrorText(std::string value) { FErrorText = std::move(value); }
  const std::string& SourceDescription() const { return FSourceDescription; }
  void SetSourceDescription(std::string value) { FSourceDescription = std::move(value); }
  const std::string& DestDescription() const { return FDestDescription; }
  void SetDestDescription(std::string value) { FDestDescription = std::move(value); }

 private:
  void Fire(const TEvent& event) {
    if (event) event(*this);
  }

  TEvent FOnStart, FOnEnd, FOnError, FOnMessage, FOnProgress;
  std::int64_t FTotalRows = 0;  // -1 when counting failed
  std::int64_t FConvertedRows = 0;
  std::int64_t FErrorCount = 0;
  double FStartTick = 0;   // milliseconds of a steady clock
  double FBeginTick = -1;  // MarkBegin's time; negative when not marked
  double FEndTick = 0;
  std::string FMessage;
  std::string FErrorText;
  std::string FSourceDescription;
  std::string FDestDescription;
};

}  // namespace conversion
