// Runs a whole convert session: configures the convert item for each item in turn, runs the
// record loop on it, records each item's outcome and writes the run's lines ("Start Convert",
// totals, "End Convert", the summary of a many-item run) to the outputer.
#pragma once

#include "conversion/UGridDataConverter.h"
#include "conversion/UOutputer.h"

#include "foundation/URttiUtil.h"

#include <string>
#include <vector>

namespace conversion {

class TConvertSession;

class TSessionExecutor : public foundation::TObject {
 public:
  virtual void SetSession(TConvertSession* session) = 0;
  // False when the run failed as a whole.
  virtual bool Execute() = 0;
  virtual void Stop() = 0;

  void SetOutputer(TOutputer* outputer) { FOutputer = outputer; }
  TOutputer* Outputer() const { return FOutputer; }
  void SetCmdLineFlag() { FCmdLineFlag = true; }
  bool CmdLineFlag() const { return FCmdLineFlag; }

 private:
  TOutputer* FOutputer = nullptr;  // not owned
  bool FCmdLineFlag = false;
};

// How the items of the last run ended.
struct TRunOutcome {
  int Succeeded = 0;
  int Partly = 0;          // row errors, or stopped
  int Failed = 0;          // configuration, preparation or finishing failed
  bool RunFailed = false;  // the run failed as a whole (no item outcome)
  // Why each failed or partly converted item (or the whole run) failed, one text per failure:
  // the item's source description, ": ", the error's message or "<n> rows can not convert".
  std::vector<std::string> Problems;
  // The message of the first failure, without the item's name ("" when nothing failed).
  std::string FirstFailure;
  // The files a stop left as they were instead of replacing them with the rows read so far.
  std::vector<std::string> KeptOnStop;
  // What the items noted for the one who started the run (TRunNotes).
  std::vector<std::string> Notes;
};

class TConvertSessionExecutor : public TSessionExecutor {
 public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  void SetSession(TConvertSession* session) override;
  bool Execute() override;
  // The item in progress ends before its next row; no further item starts.
  void Stop() override;
  virtual void Convert();

  void SetBatchOutputer(TBatchOutputer* outputer) { FBatchOutputer = outputer; }
  TGridDataConverter& Converter() { return FConverter; }
  std::int64_t TotalConverted() const { return FTotalConverted; }
  const TRunOutcome& Outcome() const { return FOutcome; }

 private:
  bool ExecuteRun();
  void SaveRecentSession();
  void ConvertItem(int index, std::vector<std::string>& failed,
                   std::vector<std::string>& succeeded);
  void FinishSharedOutput(std::vector<std::string>& failed, std::vector<std::string>& succeeded);
  // Notes the file a stop left as it was and says so in the run's lines; answers the problem
  // ("Stopped: ...") the outcome lists.
  std::string KeptOnStop(const std::string& destination);
  // An item the user stopped (kept: the file it left as it was, or empty) counts as partly
  // converted.
  void ItemStopped(const std::string& name, const std::string& kept,
                   std::vector<std::string>& failed);
  void ReportConvertException(const std::string& message, const std::string& where);
  void OutputLine(const std::string& line);
  void OutputItemStatus(const std::string& word);
  // An item failed: its rows so far and its time go to the log; a shared output is given up.
  void ItemFailed(const std::string& name, const std::string& message, bool recordLoopRan);
  void GiveUpSharedOutput();

  int FItemCount = 0;
  std::int64_t FTotalConverted = 0;
  TConvertSession* FSession = nullptr;  // not owned
  TGridDataConverter FConverter;
  TBatchOutputer* FBatchOutputer = nullptr;  // not owned
  bool FStopped = false;
  TRunOutcome FOutcome;
  std::string FLastItemName;     // the item whose writer a shared output finishes
  std::int64_t FSharedRows = 0;  // rows of the items written into a shared output so far
};

}  // namespace conversion
