#include "conversion/USessionExecutor.h"

#include "conversion/EConversion.h"
#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UDataWriter.h"
#include "conversion/UFileSourceOptions.h"
#include "conversion/URunNames.h"
#include "conversion/USimilarTables.h"

#include "foundation/UDataTypeUtil.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"
#include "platform/LongWork.h"
#include "platform/RunSignals.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace conversion {

namespace {

foundation::TLogger& Global() {
  return foundation::TLog::Global();
}

}  // namespace

TConvertSessionExecutor::TConvertSessionExecutor() = default;
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TConvertSession* session) {
  FSession = session;
  FConverter.SetItem(session == nullptr ? nullptr : &session->ConvertItem());
}

bool TConvertSessionExecutor::Execute() {
  // A run offers the report for its own errors only: what was logged before it (a refused logon,
  // a table that could not be created) was told to the user with its own message then.
  foundation::TExceptionStat::Clear();
  SaveRecentSession();
  const bool succeeded = ExecuteRun();
  // A window run that logged error lines offers the exception report once. A run that failed
  // (a lost server, a file that cannot be written) says why on its page instead.
  if (FOutcome.Failed == 0 && !FOutcome.RunFailed)
    foundation::TExceptionStat::ReportIfErrors("Convert Has Exception.");
  else
    foundation::TExceptionStat::Clear();
  return succeeded;
}

// A window run leaves a copy of its session, "recent.<ext>", in the application-data folder:
// the session as it ran, even when the user never saves it. It never fails the run.
void TConvertSessionExecutor::SaveRecentSession() {
  if (FSession == nullptr || !TFileSourceOptions::IsGUIMode()) return;
  std::string path;
  try {
    path = foundation::GetAppDataDir("Brannoch") + "recent." + FSession->DefaultExt();
  } catch (const std::exception& error) {
    Global().Debug("Cannot create template session file: " + std::string(error.what()));
    return;
  }
  const std::string error = foundation::TryCreateFile(path);
  if (!error.empty()) {
    Global().Debug("Cannot create template session file \"" + path + "\": " + error);
    return;
  }
  try {
    FSession->SaveModels(path);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    Global().Debug(text.str());
  } catch (const std::exception& failure) {
    Global().Debug("Cannot dump session file: " + std::string(failure.what()));
  }
}

bool TConvertSessionExecutor::ExecuteRun() {
  FOutcome = TRunOutcome{};
  try {
    if (FSession == nullptr) throw EConversion("TConvertSessionExecutor has no session");
    FItemCount = FSession->GetItemCount();
    if (FBatchOutputer != nullptr) {
      FBatchOutputer->Reset();
      FBatchOutputer->SetItemCount(FItemCount);
    }
    auto* outputer = dynamic_cast<TConvertOutputer*>(Outputer());
    if (outputer == nullptr)
      throw EConversion("The outputer of a convert run must be a TConvertOutputer");
    outputer->SetStatus(&FConverter.Status());
    outputer->Attach();
    // Tables that cannot share one header are refused before anything is written.
    if (const std::string why = WhyNotSimilar(*FSession); !why.empty()) throw EConversion(why);
    Convert();
    return true;
  } catch (const std::exception& error) {
    if (Outputer() != nullptr) Outputer()->Output(error.what());
    Global().Error("In TConvertSessionExecutor.Execute, " + std::string(error.what()));
    FOutcome.RunFailed = true;
    FOutcome.Problems.push_back(error.what());
    if (FOutcome.FirstFailure.empty()) FOutcome.FirstFailure = error.what();
    return false;
  }
}

void TConvertSessionExecutor::Stop() {
  FStopped = true;
  FConverter.Stop();
  if (Outputer() != nullptr) Outputer()->Output("Stopped");
}

void TConvertSessionExecutor::Convert() {
  const TRunScope run;
  const std::string noun = ItemNounOfSetType(FSession->ConvertTypeOptions().SourceType());
  FTotalConverted = 0;
  FSharedRows = 0;
  std::vector<std::string> failed;
  std::vector<std::string> succeeded;
  FSession->ConvertItem().ResetSharedOutput();
  // Only a window shows how far an item has come: a command-line run does not count the rows
  // of its sources beforehand.
  FSession->ConvertItem().SetTotalWanted(!CmdLineFlag());
  OutputLine("Start Convert");
  int started = 0;
  // A shared output that failed takes no further item: its file is gone.
  for (int index = 0;
       index < FItemCount && !FStopped && !FSession->ConvertItem().SharedOutputFailed(); ++index) {
    ++started;
    ConvertItem(index, failed, succeeded);
  }
  // A shared output that was begun is finished whatever happened to its last item, so the
  // file is never left unterminated.
  FinishSharedOutput(failed, succeeded);
  platform::SetSignalItemName({});
  FStopped = false;
  OutputLine("Total Convert Records: " + std::to_string(FTotalConverted));
  OutputLine("End Convert");
  if (FItemCount > 1) {
    const int k = static_cast<int>(failed.size());
    OutputLine("Total " + std::to_string(FItemCount) + " " + noun);
    OutputLine("Converted " + std::to_string(started) + " " + noun);
    OutputLine("Succeeded " + std::to_string(started - k) + " " + noun);
    OutputLine("Failed (partly) " + std::to_string(k) + " " + noun);
    if (k > 0) {
      OutputLine("Failed (partly) " + noun + ":");
      for (const std::string& name : failed) OutputLine(name);
    }
  }
  if (FBatchOutputer != nullptr) FBatchOutputer->SetTotalRows(FTotalConverted);
  FSession->SourceSetOptions().SetSucceededItems(JoinTexts(succeeded, "\r\n"));
  FOutcome.Notes = TRunNotes::All();
}

void TConvertSessionExecutor::ConvertItem(int index, std::vector<std::string>& failed,
                                          std::vector<std::string>& succeeded) {
  TSourceOptions& source = FSession->SourceSetOptions().SourceOptions();
  platform::SetSignalItemName({});
  try {
    FSession->ConfigOne(index);
  } catch (const std::exception& error) {
    ReportConvertException(error.what(), "ConvertSession.ConfigOne(" + std::to_string(index) + ")");
    const std::string description = source.GetSourceDescription();
    const std::string name =
        description.empty() ? "Item on index: " + std::to_string(index) : description;
    failed.push_back(name);
    ItemFailed(name, error.what(), false);
    return;
  }
  const std::string name = source.GetSourceDescription();
  FLastItemName = name;
  // A signal that ends the run names the item, as a failure of it would.
  platform::SetSignalItemName(name);
  if (FSession->ShouldConvert()) {
    try {
      FConverter.Execute();
    } catch (const platform::ELongWorkStopped&) {
      // Stopped before the item's first row (its workbook was still being read): nothing of
      // it was written.
      const TDataWriter* writer = FSession->ConvertItem().DataWriter();
      ItemStopped(name, writer == nullptr ? std::string() : ExistingFileDestination(*writer),
                  failed);
      return;
    } catch (const std::exception& error) {
      const std::string step =
          FConverter.CurrentStep().empty() ? error.what() : FConverter.CurrentStep();
      Global().Debug("MaybeExceptReason: " + step +
                     " , DataIndex: " + std::to_string(FConverter.RecordsDone()) + ". ");
      ReportConvertException(error.what(), "GridDataConverter.Execute");
      failed.push_back(name);
      ItemFailed(name, error.what(), FConverter.Started());
      return;
    }
  }
  try {
    FSession->AfterConvertOne(index);
  } catch (const std::exception& error) {
    Global().Debug("ConvertSession.AfterConvertOne(" + std::to_string(index) +
                   "): " + error.what());
  }
  const TConvertStatus& status = FConverter.Status();
  // The rows of a stop that left the earlier file as it was are in no file.
  if (FConverter.KeptDestination().empty()) {
    FTotalConverted += status.ConvertedRows();
    if (FSession->ConvertTypeOptions().IsManyToOne()) FSharedRows += status.ConvertedRows();
  }
  if (FConverter.IsStopped() && status.ErrorCount() == 0) {
    ItemStopped(name, FConverter.KeptDestination(), failed);
  } else if (FConverter.IsStopped() || status.ErrorCount() > 0) {
    failed.push_back(name);
    ++FOutcome.Partly;
    std::string problem = std::to_string(status.ErrorCount()) + " rows can not convert";
    if (const std::int64_t row = FConverter.ErrorLimitRow(); row > 0) {
      // Not a run that went through with a few bad rows: the item ended early.
      const std::string at = std::to_string(row);
      problem = "stopped after " + std::to_string(status.ErrorCount()) + " errors at row " + at +
                " (ErrorsToAllow=" + std::to_string(FConverter.ErrorsToAllow()) + "): ";
      if (const std::int64_t left = FConverter.RowsLeftOut(); left == 1)
        problem += "1 row after row " + at + " was not converted";
      else if (left > 1)
        problem += std::to_string(left) + " rows after row " + at + " were not converted";
      else
        problem += "the rows after row " + at +
                   " were not converted (not counted: " + FConverter.RowsLeftOutFailure() + ")";
      OutputLine(problem);
    }
    if (!FConverter.KeptDestination().empty()) problem = KeptOnStop(FConverter.KeptDestination());
    FOutcome.Problems.push_back(name + ": " + problem);
    OutputItemStatus("Partly");
  } else {
    succeeded.push_back(name);
    ++FOutcome.Succeeded;
    OutputItemStatus("Success");
  }
}

void TConvertSessionExecutor::ItemStopped(const std::string& name, const std::string& kept,
                                          std::vector<std::string>& failed) {
  failed.push_back(name);
  ++FOutcome.Partly;
  // Stop said "Stopped" already: a line follows only when a file was left as it was.
  std::string problem = "Stopped";
  if (!kept.empty()) problem = KeptOnStop(kept);
  FOutcome.Problems.push_back(name + ": " + problem);
  OutputItemStatus("Partly");
}

std::string TConvertSessionExecutor::KeptOnStop(const std::string& destination) {
  FOutcome.KeptOnStop.push_back(destination);
  // The run's lines said "Stopped" when the user stopped it: this one says only what was kept.
  OutputLine("\"" + destination + "\" was left as it was");
  return "Stopped: \"" + destination + "\" was left as it was";
}

void TConvertSessionExecutor::FinishSharedOutput(std::vector<std::string>& failed,
                                                 std::vector<std::string>& succeeded) {
  TConvertItem& item = FSession->ConvertItem();
  if (!item.SharedWriterBegun()) return;
  // A stop keeps a file that stood there before; a new file keeps the rows written.
  if (FStopped && item.SharedWriter() != nullptr) {
    const std::string kept = ExistingFileDestination(*item.SharedWriter());
    if (!kept.empty()) {
      item.FailSharedOutput();
      KeptOnStop(kept);
      return;
    }
  }
  try {
    item.FinishSharedOutput();
  } catch (const std::exception& error) {
    // The output the items shared is not whole: the item that wrote last has not succeeded.
    ReportConvertException(error.what(), "GridDataConverter.EndConvert");
    const auto found = std::find(succeeded.begin(), succeeded.end(), FLastItemName);
    if (found != succeeded.end()) {
      succeeded.erase(found);
      --FOutcome.Succeeded;
      failed.push_back(FLastItemName);
    } else if (std::find(failed.begin(), failed.end(), FLastItemName) == failed.end()) {
      failed.push_back(FLastItemName);
    }
    ++FOutcome.Failed;
    FOutcome.Problems.push_back(FLastItemName + ": " + error.what());
    if (FOutcome.FirstFailure.empty()) FOutcome.FirstFailure = error.what();
    GiveUpSharedOutput();
  }
}

void TConvertSessionExecutor::ItemFailed(const std::string& name, const std::string& message,
                                         bool recordLoopRan) {
  ++FOutcome.Failed;
  FOutcome.Problems.push_back(name + ": " + message);
  if (FOutcome.FirstFailure.empty()) FOutcome.FirstFailure = message;
  if (recordLoopRan) {
    // Nothing of the item was kept; the log still tells how far it came and for how long.
    const TConvertStatus& status = FConverter.Status();
    OutputLine("Failed after " + std::to_string(status.ConvertedRows()) +
               " records, none of them kept    Elapsed: " +
               foundation::FormatDuration(status.GetElapsed()));
  }
  GiveUpSharedOutput();
}

void TConvertSessionExecutor::GiveUpSharedOutput() {
  // Many items into one output: known from the session's type, since an item that fails to
  // configure may not have told the convert item yet.
  TConvertItem& item = FSession->ConvertItem();
  if (!FSession->ConvertTypeOptions().IsManyToOne() || item.SharedOutputFailed()) return;
  item.FailSharedOutput();
  // The rows the earlier items wrote into it are not in any file now.
  FTotalConverted -= FSharedRows;
  FSharedRows = 0;
}

void TConvertSessionExecutor::ReportConvertException(const std::string& message,
                                                     const std::string& where) {
  if (Outputer() != nullptr) {
    Outputer()->Output("Convert Failed");
    // Where it happened is for the developers' log, not for the user's lines.
    Global().Debug("ConvertSessionExecutor.Convert " + where + " Exception");
    Outputer()->Output(message);
    if (foundation::TrimText(message) == "I/O error 32")
      Outputer()->Output("Please close data file if it is opened in other application.");
  }
  OutputItemStatus("Failed");
  Global().Error("In " + where + ", " + message);
}

void TConvertSessionExecutor::OutputLine(const std::string& line) {
  if (Outputer() != nullptr) Outputer()->Output(line);
  Global().Debug(line);
}

void TConvertSessionExecutor::OutputItemStatus(const std::string& word) {
  if (FBatchOutputer == nullptr) return;
  FBatchOutputer->SetItemName(FSession->GetSourceItemName());
  FBatchOutputer->SetItemStatus(word);
  if (word != "Failed") FBatchOutputer->SetItemRows(FConverter.Status().ConvertedRows());
  FBatchOutputer->SetItemResult(FSession->GetDestItemName());
}

}  // namespace conversion
